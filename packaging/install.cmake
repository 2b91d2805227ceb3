# What `make install` puts under the prefix, and the Debian package of the
# same files (`make package`):
#
#   games/sandreavers                        the door
#   share/games/sandreavers/                 DELAY.DAT, REAVERS.TXT for new game directories
#   share/games/sandreavers/web/             the browser's page and its terminal emulator
#   share/man/man6/sandreavers.6.gz          the manual page
#   share/doc/sandreavers/                   README.md (and its picture), copyright (with the
#                                            terminal emulator's licence), changelog.gz
#   share/doc/sandreavers/examples/          a game directory, three nodes' drop files, the
#                                            server's systemd unit and the league's units
include(GNUInstallDirs)

# `make install` and `make package` build what they install beforehand (the
# door and its manual), never the tests.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY TRUE)

# The door faces callers from anywhere: the release build gets the checks
# and the read-only relocations a Debian build would give it.
foreach(layer ${SANDREAVERS_LAYERS})
  target_compile_definitions(sandreavers_${layer} PUBLIC $<$<CONFIG:Release>:_FORTIFY_SOURCE=2>)
endforeach()
target_link_options(sandreavers PRIVATE $<$<CONFIG:Release>:LINKER:-z,relro,-z,now>)
# A BBS starts the door for every call, and the dynamic loader's work with
# the C++ library was a quarter of the time to the first screen: the
# release door carries its C++ runtime and links only the libraries it uses.
target_link_options(sandreavers PRIVATE
  $<$<CONFIG:Release>:-static-libstdc++ -static-libgcc LINKER:-O1,--as-needed>)

# Games keep their programs and data apart from the rest (Debian policy 11.11).
set(SANDREAVERS_BIN_DIR games)
set(SANDREAVERS_SHARE_DIR ${CMAKE_INSTALL_DATADIR}/games/sandreavers)
set(SANDREAVERS_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/sandreavers)

# Debian wants the manual page and the changelog compressed without a time
# stamp; the changelog carries the project's version.
set(GZIPPED_DOCS "")
function(add_gzipped_doc source name)
  set(expanded ${CMAKE_BINARY_DIR}/packaging/${name})
  configure_file(${source} ${expanded} @ONLY)
  add_custom_command(
    OUTPUT ${expanded}.gz
    COMMAND sh -c "gzip -9n -c \"$1\" > \"$1.gz\"" sh ${expanded}
    DEPENDS ${expanded}
    VERBATIM)
  set(GZIPPED_DOCS ${GZIPPED_DOCS} ${expanded}.gz PARENT_SCOPE)
endfunction()

add_gzipped_doc(${CMAKE_SOURCE_DIR}/doc/sandreavers.6 sandreavers.6)
add_gzipped_doc(${CMAKE_SOURCE_DIR}/packaging/changelog.in changelog)
# The package's copyright file names the terminal emulator's licence too.
set(PACKAGE_COPYRIGHT ${CMAKE_BINARY_DIR}/packaging/copyright)
add_custom_command(
  OUTPUT ${PACKAGE_COPYRIGHT}
  COMMAND sh -c "{ cat \"$1\"; printf '\\nFiles: web/node_modules/@xterm/xterm/*\\nCopyright: the xterm.js authors\\nLicense: MIT\\n'; sed 's/^$/./; s/^/ /' \"$2\"; } > \"$3\""
          sh ${CMAKE_SOURCE_DIR}/packaging/copyright ${WEB_PAGE_DIR}/node_modules/@xterm/xterm/LICENSE
          ${PACKAGE_COPYRIGHT}
  DEPENDS ${CMAKE_SOURCE_DIR}/packaging/copyright
  VERBATIM)
add_custom_target(sandreavers_docs ALL DEPENDS ${GZIPPED_DOCS} ${PACKAGE_COPYRIGHT})
# The licence comes with the terminal emulator that npm installs.
add_dependencies(sandreavers_docs web_page)

install(TARGETS sandreavers RUNTIME DESTINATION ${SANDREAVERS_BIN_DIR})
install(FILES ${CMAKE_SOURCE_DIR}/data/DELAY.DAT ${CMAKE_SOURCE_DIR}/data/REAVERS.TXT
        DESTINATION ${SANDREAVERS_SHARE_DIR})
install(FILES ${CMAKE_BINARY_DIR}/packaging/sandreavers.6.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
# The page `serve --web` serves, laid out as the build's web/ folder is;
# the server finds it beside the installed door (DefaultWebPageDir).
install(FILES ${WEB_PAGE_SOURCES} DESTINATION ${SANDREAVERS_SHARE_DIR}/web)
install(FILES ${WEB_PAGE_DIR}/node_modules/@xterm/xterm/lib/xterm.js
        DESTINATION ${SANDREAVERS_SHARE_DIR}/web/node_modules/@xterm/xterm/lib)
install(FILES ${WEB_PAGE_DIR}/node_modules/@xterm/xterm/css/xterm.css
        DESTINATION ${SANDREAVERS_SHARE_DIR}/web/node_modules/@xterm/xterm/css)
install(FILES ${CMAKE_SOURCE_DIR}/README.md ${PACKAGE_COPYRIGHT}
              ${CMAKE_BINARY_DIR}/packaging/changelog.gz
        DESTINATION ${SANDREAVERS_DOC_DIR})
install(FILES ${CMAKE_SOURCE_DIR}/doc/main-screen.svg DESTINATION ${SANDREAVERS_DOC_DIR}/doc)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/packaging/examples/
        DESTINATION ${SANDREAVERS_DOC_DIR}/examples)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/sandreavers.service
              ${CMAKE_SOURCE_DIR}/packaging/sandreavers-league.service
              ${CMAKE_SOURCE_DIR}/packaging/sandreavers-league.timer
        DESTINATION ${SANDREAVERS_DOC_DIR}/examples)
install(FILES ${CMAKE_SOURCE_DIR}/data/DELAY.DAT ${CMAKE_SOURCE_DIR}/data/REAVERS.TXT
        DESTINATION ${SANDREAVERS_DOC_DIR}/examples/game)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME sandreavers)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "arena fight door game for bulletin-board systems")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "A BBS door: a caller fights opponents in the arena, aiming every blow
with a moving bar, buys armour and weapons, visits the doctor and plays
video poker in the saloon; two top-ten lists are written as a bulletin.
It reads DOOR32.SYS and the classic drop files, and takes the caller on
standard I/O, an inherited socket, a loopback connection or a serial line,
with the sysop's local screen, status line and keys.")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "SANDREAVERS developers <sandreavers@example.org>")
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
include(CPack)
