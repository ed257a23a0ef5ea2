# Where an installed Reruvudod keeps its files.  The help window and the site
# editor find their pages and the default site file through the relative path
# from bin/ to share/reruvudod/, so bin and share must stay siblings.

include(GNUInstallDirs)

set(RV_DATA_INSTALL_DIR ${CMAKE_INSTALL_DATADIR}/reruvudod)
set(RV_HELP_INSTALL_DIR ${RV_DATA_INSTALL_DIR}/help)
set(RV_USER_UNIT_INSTALL_DIR lib/systemd/user)

# The desktop program lands beside the tools when its sources are there:
# install what this tree builds and nothing else.
foreach(program reruvudod reruvudod-collect reruvudod-fetch reruvudod-picture reruvudod-democam)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()

install(DIRECTORY ${PROJECT_SOURCE_DIR}/help/ DESTINATION ${RV_HELP_INSTALL_DIR}
  FILES_MATCHING PATTERN "*.html" PATTERN "*.css" PATTERN "*.png" PATTERN "*.svg")
# The sites offered to a user whose store is still empty; the site editor
# looks for them in share/reruvudod/data beside the help pages.
install(FILES ${PROJECT_SOURCE_DIR}/data/DefaultCams.ini DESTINATION ${RV_DATA_INSTALL_DIR}/data OPTIONAL)

install(FILES ${PROJECT_SOURCE_DIR}/data/reruvudod.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_SOURCE_DIR}/data/reruvudod.svg
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
# Fixed sizes beside the SVG: the icon theme looks for the size it needs
# first, and some menus and docks draw only PNGs (scripts/icons.sh makes them).
file(GLOB RV_ICON_SIZES RELATIVE ${PROJECT_SOURCE_DIR}/data/icons ${PROJECT_SOURCE_DIR}/data/icons/*x*)
foreach(size ${RV_ICON_SIZES})
  install(FILES ${PROJECT_SOURCE_DIR}/data/icons/${size}/reruvudod.png
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}/apps)
endforeach()
# What software centres show; it names the desktop entry above.
install(FILES ${PROJECT_SOURCE_DIR}/data/org.vizuvoz_ozuzazi.reruvudod.metainfo.xml
  DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# The unit names the collector by its full installed path (a user manager's
# PATH need not hold the prefix).  The path is filled in when installing,
# since a package installs under another prefix than the configured one, and
# the unit is made right in its destination, so that installs running side by
# side never share a file.
if(TARGET reruvudod-collect)
  install(CODE "
    set(RV_COLLECT_INSTALL_PATH \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/reruvudod-collect\")
    set(RV_HELP_INSTALL_FULL_DIR \"\${CMAKE_INSTALL_PREFIX}/${RV_HELP_INSTALL_DIR}\")
    set(unit \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${RV_USER_UNIT_INSTALL_DIR}/reruvudod-collect.service\")
    message(STATUS \"Installing: \${unit}\")
    configure_file(\"${PROJECT_SOURCE_DIR}/data/reruvudod-collect.service.in\" \"\${unit}\" @ONLY)
    list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\${unit}\")
  ")
endif()

# bash-completion loads a completion by the program's name: one script for
# every program, linked under the others' names.
set(RV_COMPLETION_INSTALL_DIR ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
install(FILES ${PROJECT_SOURCE_DIR}/data/completion/reruvudod DESTINATION ${RV_COMPLETION_INSTALL_DIR})
foreach(program reruvudod-collect reruvudod-fetch reruvudod-picture reruvudod-democam)
  if(TARGET ${program})
    install(CODE "
      set(link \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${RV_COMPLETION_INSTALL_DIR}/${program}\")
      message(STATUS \"Installing: \${link}\")
      file(CREATE_LINK reruvudod \"\${link}\" SYMBOLIC)
      list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\${link}\")
    ")
  endif()
endforeach()
