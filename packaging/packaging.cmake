# Debian packages, one CPack component each: `morvik` (the client) and
# `morvik-server` (the service). scripts/package drives it; dependencies come
# from the binaries (dpkg-shlibdeps), the version from the project.
if(NOT CMAKE_SYSTEM_NAME STREQUAL "Linux")
  return()
endif()

set(MORVIK_PACKAGE_MAINTAINER "morvik <packages@morvik.invalid>" CACHE STRING
    "Maintainer field of the Debian packages: NAME <ADDRESS>")

set(packaging_dir "${CMAKE_CURRENT_LIST_DIR}")
set(packaging_out "${CMAKE_BINARY_DIR}/packaging")
file(MAKE_DIRECTORY "${packaging_out}")

# Each package carries its copyright and a changelog, compressed as Debian
# wants it (gzip -9n: best compression, no name or time in the header).
# SOURCE_DATE_EPOCH (scripts/package: the last commit) makes it reproducible.
string(TIMESTAMP MORVIK_PACKAGE_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
string(TIMESTAMP MORVIK_PACKAGE_YEAR "%Y" UTC)
configure_file("${packaging_dir}/linux/changelog.in" "${packaging_out}/changelog" @ONLY)
configure_file("${packaging_dir}/linux/copyright.in" "${packaging_out}/copyright" @ONLY)
execute_process(COMMAND gzip -9nc INPUT_FILE "${packaging_out}/changelog"
                OUTPUT_FILE "${packaging_out}/changelog.gz" COMMAND_ERROR_IS_FATAL ANY)
function(morvik_package_docs component package)
  install(FILES "${packaging_out}/copyright" "${packaging_out}/changelog.gz"
          DESTINATION "share/doc/${package}" COMPONENT ${component})
endfunction()

# Manual pages from --help, when help2man is there (scripts/setup installs it).
find_program(MORVIK_HELP2MAN help2man)
function(morvik_manual_page target description)
  if(NOT MORVIK_HELP2MAN)
    return()
  endif()
  set(page "${packaging_out}/${target}.1.gz")
  add_custom_command(OUTPUT "${page}"
    COMMAND ${MORVIK_HELP2MAN} --no-info --locale=C.UTF-8 --section 1 --version-string "${PROJECT_VERSION}"
            --name "${description}" --output "${packaging_out}/${target}.1" $<TARGET_FILE:${target}>
    COMMAND gzip -9nf "${packaging_out}/${target}.1"
    DEPENDS ${target}
    COMMENT "Manual page of ${target}"
    VERBATIM)
  add_custom_target(${target}-manual ALL DEPENDS "${page}")
  install(FILES "${page}" DESTINATION share/man/man1 COMPONENT ${ARGN})
endfunction()

if(TARGET morvik)
  install(TARGETS morvik RUNTIME DESTINATION bin COMPONENT client)
  install(FILES "${packaging_dir}/linux/org.morvik.desktop.desktop" DESTINATION share/applications
          COMPONENT client)
  install(FILES "${packaging_dir}/linux/org.morvik.desktop.metainfo.xml" DESTINATION share/metainfo
          COMPONENT client)
  foreach(size 16 24 32 48 64 128 256 512)
    install(FILES "${packaging_dir}/icons/${size}x${size}.png"
            DESTINATION "share/icons/hicolor/${size}x${size}/apps" RENAME org.morvik.desktop.png
            COMPONENT client)
  endforeach()
  install(FILES "${PROJECT_SOURCE_DIR}/app/public/icon.svg" DESTINATION share/icons/hicolor/scalable/apps
          RENAME org.morvik.desktop.svg COMPONENT client)
  morvik_manual_page(morvik "desktop client of the morvik account shop" client)
  morvik_package_docs(client morvik)
endif()

if(TARGET morvik-server)
  install(TARGETS morvik-server RUNTIME DESTINATION bin COMPONENT server)
  # Where Debian 12's systemd looks for units shipped by packages.
  install(FILES "${packaging_dir}/linux/morvik-server.service" DESTINATION /lib/systemd/system
          COMPONENT server)
  morvik_manual_page(morvik-server "reference service of the morvik account shop" server)
  morvik_package_docs(server morvik-server)
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME morvik)
set(CPACK_PACKAGE_VENDOR morvik)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_INSTALL_PREFIX /usr)
# The unit's absolute destination lands in the package, not on this machine.
set(CPACK_SET_DESTDIR ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL client server)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${MORVIK_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SOURCE morvik)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

set(CPACK_DEBIAN_CLIENT_PACKAGE_NAME morvik)
set(CPACK_DEBIAN_CLIENT_PACKAGE_SECTION web)
# Updates install through pkexec; without it the client sends the user to the download page.
set(CPACK_DEBIAN_CLIENT_PACKAGE_RECOMMENDS pkexec)
set(CPACK_DEBIAN_CLIENT_DESCRIPTION "desktop client of the 云栈铺 account shop
云栈铺 sells ready-made accounts and delivers their credentials
automatically. The client shows the whole shop in one window: the
catalogue, payment, orders, the customer's wallet and the support chat,
and for staff the administration console. It installs its own updates,
signed by the publisher, through pkexec.")

set(CPACK_DEBIAN_SERVER_PACKAGE_NAME morvik-server)
set(CPACK_DEBIAN_SERVER_PACKAGE_SECTION net)
set(CPACK_DEBIAN_SERVER_PACKAGE_DEPENDS "adduser")
set(CPACK_DEBIAN_SERVER_PACKAGE_CONTROL_EXTRA
    "${packaging_dir}/linux/morvik-server/postinst;${packaging_dir}/linux/morvik-server/prerm;${packaging_dir}/linux/morvik-server/postrm")
set(CPACK_DEBIAN_SERVER_DESCRIPTION "reference shop service of 云栈铺
The shop service that the 云栈铺 desktop client talks to: sealed RPC and
plain HTTP, SQLite storage, payments, mail and supplier purchases. It runs
as the system service morvik-server under its own user, with its settings
in /etc/morvik/server.env and its data in /var/lib/morvik.")

include(CPack)
