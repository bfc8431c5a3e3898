# Install layout and the Debian package.
#
#   bin/zivorev                         the interpreter
#   share/man/man1/zivorev.1            its manual page
#   share/doc/zivorev/language.md       the language guide
#   share/doc/zivorev/examples/         the example scripts
#
# `cmake --install <build> --prefix <dir>` installs the tree; `cpack` (in the build folder) makes
# zivorev_<version>_<arch>.deb with everything under /usr.

include(GNUInstallDirs)

install(TARGETS zivorev RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

set(ZIVOREV_MAN_PAGE ${PROJECT_SOURCE_DIR}/docs/zivorev.1)
if(EXISTS ${ZIVOREV_MAN_PAGE})
  install(FILES ${ZIVOREV_MAN_PAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()

foreach(doc IN ITEMS docs/language.md README.md)
  if(EXISTS ${PROJECT_SOURCE_DIR}/${doc})
    install(FILES ${PROJECT_SOURCE_DIR}/${doc} DESTINATION ${CMAKE_INSTALL_DOCDIR})
  endif()
endforeach()

if(IS_DIRECTORY ${PROJECT_SOURCE_DIR}/examples)
  # Source permissions keep helper programs among the examples executable.
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/
          DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples
          USE_SOURCE_PERMISSIONS)
endif()

set(ZIVOREV_PACKAGE_MAINTAINER "zivorev developers <zivorev@localhost>"
    CACHE STRING "Maintainer named in the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zivorev)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "interpreter for the Vok scripting language")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "zivorev runs .vok scripts: a small language with typed declarations, fixed-size arrays,\n"
    "if/while/for, functions with dynamic scoping, script inclusion, and built-ins for\n"
    "console and file input, random numbers, strings, and fetching URLs through curl.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_CONTACT ${ZIVOREV_PACKAGE_MAINTAINER})

set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${ZIVOREV_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION interpreters)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# http_get runs curl; everything else works without it.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS curl)
find_program(ZIVOREV_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(ZIVOREV_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libstdc++6, libgcc-s1")
endif()

set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_IGNORE_FILES "/\\\\.git/" "/build[^/]*/" "/out/")

include(CPack)
