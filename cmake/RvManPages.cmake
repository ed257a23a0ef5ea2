# Manual pages: docs/man/NAME.1.scd -> NAME.1 (scdoc) -> NAME.1.gz, installed
# into share/man/man1 and so packaged.  Debian wants them compressed with
# gzip -9n (no name or time stamp, so that rebuilds give the same bytes).

find_program(RV_SCDOC scdoc)
find_program(RV_GZIP gzip)
if(NOT RV_SCDOC OR NOT RV_GZIP)
  message(STATUS "scdoc or gzip not found: no manual pages")
  return()
endif()

file(GLOB RV_MAN_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/docs/man/*.scd)
set(RV_MAN_DIR ${CMAKE_BINARY_DIR}/man)
set(RV_MAN_PAGES "")
foreach(source ${RV_MAN_SOURCES})
  get_filename_component(page ${source} NAME_WLE)  # reruvudod.1
  set(roff ${RV_MAN_DIR}/${page})
  add_custom_command(OUTPUT ${roff}.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${RV_MAN_DIR}
    COMMAND ${CMAKE_COMMAND} -DSCDOC=${RV_SCDOC} -DIN=${source} -DOUT=${roff}
            -P ${PROJECT_SOURCE_DIR}/cmake/RvManPage.cmake
    COMMAND ${RV_GZIP} -9nf -k ${roff}
    DEPENDS ${source} ${PROJECT_SOURCE_DIR}/cmake/RvManPage.cmake
    COMMENT "Manual page ${page}"
    VERBATIM)
  list(APPEND RV_MAN_PAGES ${roff}.gz)
endforeach()
add_custom_target(rv_man ALL DEPENDS ${RV_MAN_PAGES})
install(FILES ${RV_MAN_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
