# Install rules and desktop integration: the program, its manual page, its desktop entry,
# AppStream metainfo, icons and the MIME type of workspace files. Included from the top level
# after the targets exist.
include(GNUInstallDirs)

# The desktop id is the product host reversed plus the program name, as the desktop and
# AppStream expect (quillbox.example -> example.quillbox.Quillbox).
string(REPLACE "-" "_" _quillbox_host "${QUILLBOX_PRODUCT_HOST}")
string(REPLACE "." ";" _quillbox_labels "${_quillbox_host}")
list(REVERSE _quillbox_labels)
list(JOIN _quillbox_labels "." _quillbox_rdns)
set(QUILLBOX_APP_ID "${_quillbox_rdns}.Quillbox")

# Date of the release named by the project version; change both together.
set(QUILLBOX_RELEASE_DATE "2026-12-15")

set(QUILLBOX_PACKAGING_DIR "${PROJECT_SOURCE_DIR}/packaging")
set(QUILLBOX_METAINFO "${PROJECT_BINARY_DIR}/packaging/${QUILLBOX_APP_ID}.metainfo.xml")
configure_file("${QUILLBOX_PACKAGING_DIR}/quillbox.metainfo.xml.in" "${QUILLBOX_METAINFO}" @ONLY)

install(TARGETS quillbox RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")

if(UNIX AND NOT APPLE)
    install(FILES "${QUILLBOX_PACKAGING_DIR}/quillbox.desktop"
            DESTINATION "${CMAKE_INSTALL_DATADIR}/applications"
            RENAME "${QUILLBOX_APP_ID}.desktop")
    install(FILES "${QUILLBOX_METAINFO}" DESTINATION "${CMAKE_INSTALL_DATADIR}/metainfo")
    install(FILES "${QUILLBOX_PACKAGING_DIR}/quillbox.1"
            DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
    install(FILES "${QUILLBOX_PACKAGING_DIR}/quillbox-mime.xml"
            DESTINATION "${CMAKE_INSTALL_DATADIR}/mime/packages"
            RENAME "quillbox.xml")

    # Every bitmap size that exists as assets/icons/quillbox_icon_<N>.png, plus the SVG.
    set(_quillbox_icons "${PROJECT_SOURCE_DIR}/assets/icons")
    file(GLOB _quillbox_pngs CONFIGURE_DEPENDS "${_quillbox_icons}/quillbox_icon_*.png")
    foreach(_png IN LISTS _quillbox_pngs)
        if(_png MATCHES "quillbox_icon_([0-9]+)\\.png$")
            set(_size "${CMAKE_MATCH_1}")
            install(FILES "${_png}"
                    DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/${_size}x${_size}/apps"
                    RENAME "quillbox.png")
        endif()
    endforeach()
    if(EXISTS "${_quillbox_icons}/quillbox_icon.svg")
        install(FILES "${_quillbox_icons}/quillbox_icon.svg"
                DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps"
                RENAME "quillbox.svg")
    endif()
endif()

include("${CMAKE_CURRENT_LIST_DIR}/Package.cmake")
