# Debian package: `cpack -G DEB` in a configured build directory (scripts/package.sh does
# the whole job). Runtime library dependencies come from dpkg-shlibdeps.
set(CPACK_PACKAGE_NAME "quillbox")
set(CPACK_PACKAGE_VENDOR "Quillbox developers")
set(CPACK_PACKAGE_CONTACT "Quillbox developers <maintainers@${QUILLBOX_PRODUCT_HOST}>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "keyboard-driven task outliner")
set(CPACK_PACKAGE_DESCRIPTION
    "Quillbox keeps projects as indented outlines of tasks that are built and rearranged
without leaving the keyboard, with coloured free notes beside each project. A workspace
is a single file, saved automatically after every change.")
set(CPACK_PACKAGE_HOMEPAGE_URL "https://${QUILLBOX_PRODUCT_HOST}/")
set(CPACK_PACKAGE_INSTALL_DIRECTORY "quillbox")
set(CPACK_STRIP_FILES ON)

set(CPACK_GENERATOR "DEB")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT) # quillbox_<version>-<release>_<arch>.deb
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION "utils")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Platform plugins are loaded at run time, out of dpkg-shlibdeps' sight. On Debian 12 the
# X11 one (libqxcb) ships in libqt6gui6, which the program links and shlibdeps lists, so a
# window opens with no extra dependency (qt6-qpa-plugins holds only the VNC and touch
# plugins). The Wayland one is in qt6-wayland; without it Qt falls back to XWayland. The SVG
# icon engine comes with libqt6svg6, also linked. Qt's own texts (context menus, file
# dialogs) stay in English, so no translation package is needed.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-wayland")

include(CPack)
