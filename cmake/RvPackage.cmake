# The Debian package: `cpack -G DEB` in a build tree after building it.
# dpkg-shlibdeps (dpkg-dev) works out the Depends line from the libraries the
# programs link, so it follows whatever the build links (Qt, libjpeg, libpng,
# SQLite, libcanberra, OpenSSL, FFmpeg) without a list to keep in step.

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME reruvudod)
set(CPACK_PACKAGE_VENDOR "Vizuvoz-Ozuzazi")
set(CPACK_PACKAGE_CONTACT "Reruvudod maintainers <maintainers@users.noreply.c-seed-4f8d4884.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "collects the still pictures that web cameras publish")
set(CPACK_PACKAGE_DESCRIPTION
  "Reruvudod fetches the latest picture of up to 100 web cam sites over HTTP,
each on its own interval and daily periods, recognises unchanged pictures,
corrects, captions and borders fresh ones and saves them under names that
never overwrite a file.  A picture viewer and editor, a visit log and a
command-line collector for machines without a desktop come with it.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# Installed programs carry no debugging information.
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Captions are drawn in DejaVu Sans unless the site names another font; Qt's
# own translations put its standard buttons and dialogs in the user's language.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-dejavu-core, qt6-translations-l10n")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

# Every Debian package carries its copyright and changelog under
# share/doc/<package>; the package is native (no Debian revision), so the
# changelog is changelog.gz, compressed like the manual pages.
install(FILES ${PROJECT_SOURCE_DIR}/data/debian/copyright DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/reruvudod)
install(FILES ${PROJECT_SOURCE_DIR}/data/debian/lintian-overrides
  DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME reruvudod)
find_program(RV_GZIP gzip)
if(RV_GZIP)
  set(RV_CHANGELOG ${CMAKE_BINARY_DIR}/debian/changelog.gz)
  add_custom_command(OUTPUT ${RV_CHANGELOG}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/debian
    COMMAND ${RV_GZIP} -9nc ${PROJECT_SOURCE_DIR}/data/debian/changelog > ${RV_CHANGELOG}.tmp
    COMMAND ${CMAKE_COMMAND} -E rename ${RV_CHANGELOG}.tmp ${RV_CHANGELOG}
    DEPENDS ${PROJECT_SOURCE_DIR}/data/debian/changelog
    COMMENT "Compressing the changelog")
  add_custom_target(rv_changelog ALL DEPENDS ${RV_CHANGELOG})
  install(FILES ${RV_CHANGELOG} DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/reruvudod)
endif()

set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_IGNORE_FILES "/\\\\.git/" "/build[^/]*/" "/\\\\.cache/")

include(CPack)
