# The Debian package: `cpack -G DEB` in a build tree after building it.
# dpkg-shlibdeps (dpkg-dev) works out the Depends line from the libraries the
# programs link, so it follows whatever the build links (Qt, libjpeg, libpng,
# SQLite, libcanberra, OpenSSL, FFmpeg) without a list to keep in step.

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME reruvudod)
set(CPACK_PACKAGE_VENDOR "Vizuvoz-Ozuzazi")
set(CPACK_PACKAGE_CONTACT "Reruvudod maintainers <reruvudod@localhost>")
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
# Captions are drawn in DejaVu Sans unless the site names another font.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-dejavu-core")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_IGNORE_FILES "/\\\\.git/" "/build[^/]*/" "/\\\\.cache/")

include(CPack)
