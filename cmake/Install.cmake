# Install layout and the Debian package.
#
#   bin/zivorev                              the interpreter
#   share/man/man1/zivorev.1.gz              its manual page
#   share/doc/zivorev/                       README, language guide, copyright, changelog.gz
#   share/doc/zivorev/examples/              the example scripts
#   share/doc/zivorev/editors/               TextMate grammar and the VS Code extension
#   share/vim/addons/<kind>/vok.vim          Vim syntax, file type detection and settings
#   share/vim/registry/zivorev.yaml          the Vim addon's entry for vim-addon-manager
#
# `cmake --install <build> --prefix <dir>` installs the tree; `cpack` (in the build folder) makes
# zivorev_<version>_<arch>.deb with everything under /usr.

include(GNUInstallDirs)

# Empty means the project's own address. (The setting's earlier name, ZIVOREV_PACKAGE_MAINTAINER,
# still holds a localhost placeholder in older build trees; it is no longer read.)
set(ZIVOREV_DEB_MAINTAINER "" CACHE STRING "Maintainer named in the Debian package")
if(ZIVOREV_DEB_MAINTAINER)
  set(ZIVOREV_PACKAGE_MAINTAINER "${ZIVOREV_DEB_MAINTAINER}")
else()
  set(ZIVOREV_PACKAGE_MAINTAINER "zivorev maintainers <maintainers@zivorev.example>")
endif()

install(TARGETS zivorev RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# Debian ships manual pages and changelogs compressed with gzip -9n (no name or time stamp, so the
# package is reproducible).
set(ZIVOREV_PACKAGING_DIR ${PROJECT_BINARY_DIR}/packaging)
find_program(ZIVOREV_GZIP gzip REQUIRED)
set(ZIVOREV_GZIPPED)
foreach(file IN ITEMS docs/zivorev.1 packaging/changelog)
  get_filename_component(name ${file} NAME)
  set(out ${ZIVOREV_PACKAGING_DIR}/${name})
  add_custom_command(OUTPUT ${out}.gz
    COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/${file} ${out}
    COMMAND ${ZIVOREV_GZIP} -9nf ${out}
    DEPENDS ${PROJECT_SOURCE_DIR}/${file}
    COMMENT "Compressing ${file}"
    VERBATIM)
  list(APPEND ZIVOREV_GZIPPED ${out}.gz)
endforeach()
add_custom_target(zivorev-compressed-docs ALL DEPENDS ${ZIVOREV_GZIPPED})

# The changelog's newest entry names the release being built.
file(STRINGS ${PROJECT_SOURCE_DIR}/packaging/changelog newest LIMIT_COUNT 1)
if(NOT newest MATCHES "^zivorev \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "packaging/changelog: the newest entry is not version ${PROJECT_VERSION}")
endif()

# The copyright file in Debian's machine-readable form, its licence text taken from LICENSE:
# indented by one space, with " ." for empty lines.
file(READ ${PROJECT_SOURCE_DIR}/LICENSE license)
string(REGEX MATCH "Copyright \\(c\\) ([^\n]*)" _ "${license}")
set(holder "${CMAKE_MATCH_1}")
string(FIND "${license}" "Permission is hereby granted" start)
string(SUBSTRING "${license}" ${start} -1 terms)
string(STRIP "${terms}" terms)
string(REPLACE "\n" "\n " terms " ${terms}")
string(REPLACE "\n \n" "\n .\n" terms "${terms}")
file(WRITE ${ZIVOREV_PACKAGING_DIR}/copyright
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: zivorev

Files: *
Copyright: ${holder}
License: Expat
${terms}
")

install(FILES ${ZIVOREV_PACKAGING_DIR}/zivorev.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/docs/language.md
              ${ZIVOREV_PACKAGING_DIR}/copyright ${ZIVOREV_PACKAGING_DIR}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
# Source permissions keep helper programs among the examples executable; Python's byte-code cache
# from running the fake feed is no example.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples
        USE_SOURCE_PERMISSIONS PATTERN __pycache__ EXCLUDE)

# Editor support. The TextMate grammar goes with the documentation, for the editors that load it
# from a file, beside the VS Code extension, whose relative link to the grammar stays valid there.
set(ZIVOREV_EDITORS ${PROJECT_SOURCE_DIR}/editors)
install(FILES ${ZIVOREV_EDITORS}/textmate/vok.tmLanguage.json ${ZIVOREV_EDITORS}/textmate/vok.tmLanguage
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/editors/textmate)
install(DIRECTORY ${ZIVOREV_EDITORS}/vscode DESTINATION ${CMAKE_INSTALL_DOCDIR}/editors
        PATTERN test EXCLUDE PATTERN node_modules EXCLUDE)

# The Vim files go to the shared addons tree, which Vim does not load by itself: a user enables
# them with vim-addon-manager (`vim-addon-manager install zivorev`) or by adding them to the
# runtime path. Every folder of editors/vim but its tests is part of the addon.
file(GLOB_RECURSE ZIVOREV_VIM_FILES CONFIGURE_DEPENDS RELATIVE ${ZIVOREV_EDITORS}/vim
     ${ZIVOREV_EDITORS}/vim/*.vim)
list(FILTER ZIVOREV_VIM_FILES EXCLUDE REGEX "^test/")
list(SORT ZIVOREV_VIM_FILES)
set(registry "addon: zivorev\ndescription: \"Vok scripts: syntax, file type detection, settings\"\n")
string(APPEND registry "files:\n")
foreach(file IN LISTS ZIVOREV_VIM_FILES)
  get_filename_component(dir ${file} DIRECTORY)
  install(FILES ${ZIVOREV_EDITORS}/vim/${file}
          DESTINATION ${CMAKE_INSTALL_DATADIR}/vim/addons/${dir})
  string(APPEND registry "  - ${file}\n")
endforeach()
file(WRITE ${ZIVOREV_PACKAGING_DIR}/zivorev.yaml "${registry}")
install(FILES ${ZIVOREV_PACKAGING_DIR}/zivorev.yaml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/vim/registry)

# The tools for script writers, beside the interpreter, with their manual pages (compressed as
# above), the checker's guide, the formatter's and the language server's.
foreach(tool IN ITEMS zivorev-check zivorev-repl zivorev-fmt zivorev-lsp)
  if(NOT TARGET ${tool})
    continue()
  endif()
  install(TARGETS ${tool} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  set(out ${ZIVOREV_PACKAGING_DIR}/${tool}.1)
  add_custom_command(OUTPUT ${out}.gz
    COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/docs/${tool}.1 ${out}
    COMMAND ${ZIVOREV_GZIP} -9nf ${out}
    DEPENDS ${PROJECT_SOURCE_DIR}/docs/${tool}.1
    COMMENT "Compressing docs/${tool}.1"
    VERBATIM)
  add_custom_target(${tool}-man-page ALL DEPENDS ${out}.gz)
  install(FILES ${out}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/docs/checks.md ${PROJECT_SOURCE_DIR}/docs/formatter.md
              ${PROJECT_SOURCE_DIR}/docs/lsp.md
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zivorev)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "interpreter for the Vok scripting language")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "zivorev runs .vok scripts: a small language with typed declarations,\n"
    "fixed-size arrays, if/while/for, functions with dynamic scoping, script\n"
    "inclusion, and built-ins for console and file input, random numbers,\n"
    "strings, and fetching URLs through curl. The package holds the\n"
    "language guide, example scripts, Vim support and a TextMate grammar.")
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
  # The interpreter's packed relocations need glibc 2.36; the tools use the shared C++ runtime.
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6 (>= 2.36), libstdc++6, libgcc-s1")
endif()

set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_IGNORE_FILES "/\\\\.git/" "/build[^/]*/" "/out/" "/node_modules/")

include(CPack)
