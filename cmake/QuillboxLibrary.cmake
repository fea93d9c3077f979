# One static library per source folder, and the build keeps the layers honest.
#
# Every folder's headers are reached as "<folder>/<name>.h" from src/. Instead of putting
# src/ itself on the include path (which would let any file include any other), each library
# gets an include root of its own under the build tree holding a link to just its folder. A
# target sees the roots of the libraries it links, so including a header from a library it
# doesn't depend on — a lower layer reaching up — fails to compile.
#
#   quillbox_add_library(<name> <folder relative to src/> [PUBLIC libs…] [PRIVATE libs…]
#                        [PRIVATE_HEADERS names…])
#
# Link PUBLIC only what the library's own headers include; everything else PRIVATE. The
# PRIVATE_HEADERS (file names in the folder) are seen by the library's own files only, not by
# what links it, so no other layer can reach them.
function(quillbox_add_library name folder)
    cmake_parse_arguments(L "" "" "PUBLIC;PRIVATE;EXTRA_SOURCES;PRIVATE_HEADERS" ${ARGN})
    set(source_dir ${PROJECT_SOURCE_DIR}/src/${folder})
    file(GLOB sources CONFIGURE_DEPENDS ${source_dir}/*.cpp ${source_dir}/*.h)
    list(FILTER sources EXCLUDE REGEX "/main\\.cpp$")
    add_library(${name} STATIC ${sources} ${L_EXTRA_SOURCES})

    # The root holds a link per header, so that the private ones can be left out of it.
    set(root ${PROJECT_BINARY_DIR}/include_roots/${name})
    set(private_root ${PROJECT_BINARY_DIR}/include_roots/${name}_private)
    if(IS_SYMLINK ${root}/${folder})
        file(REMOVE ${root}/${folder}) # a build tree from before the roots held single files
    endif()
    file(MAKE_DIRECTORY ${root}/${folder} ${private_root}/${folder})
    file(GLOB headers CONFIGURE_DEPENDS ${source_dir}/*.h)
    foreach(header IN LISTS headers)
        get_filename_component(header_name ${header} NAME)
        if(header_name IN_LIST L_PRIVATE_HEADERS)
            set(link ${private_root}/${folder}/${header_name})
        else()
            set(link ${root}/${folder}/${header_name})
        endif()
        if(NOT EXISTS ${link})
            file(CREATE_LINK ${header} ${link} SYMBOLIC)
        endif()
    endforeach()
    target_include_directories(${name} PUBLIC ${root} PRIVATE ${private_root})
    target_link_libraries(${name} PUBLIC ${L_PUBLIC} PRIVATE ${L_PRIVATE} quillbox_warnings)
endfunction()
