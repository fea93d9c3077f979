# One static library per source folder, and the build keeps the layers honest.
#
# Every folder's headers are reached as "<folder>/<name>.h" from src/. Instead of putting
# src/ itself on the include path (which would let any file include any other), each library
# gets an include root of its own under the build tree holding a link to just its folder. A
# target sees the roots of the libraries it links, so including a header from a library it
# doesn't depend on — a lower layer reaching up — fails to compile.
#
#   quillbox_add_library(<name> <folder relative to src/> [PUBLIC libs…] [PRIVATE libs…])
#
# Link PUBLIC only what the library's own headers include; everything else PRIVATE.
function(quillbox_add_library name folder)
    cmake_parse_arguments(L "" "" "PUBLIC;PRIVATE;EXTRA_SOURCES" ${ARGN})
    set(source_dir ${PROJECT_SOURCE_DIR}/src/${folder})
    file(GLOB sources CONFIGURE_DEPENDS ${source_dir}/*.cpp ${source_dir}/*.h)
    list(FILTER sources EXCLUDE REGEX "/main\\.cpp$")
    add_library(${name} STATIC ${sources} ${L_EXTRA_SOURCES})

    set(root ${PROJECT_BINARY_DIR}/include_roots/${name})
    get_filename_component(parent ${root}/${folder} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    if(NOT EXISTS ${root}/${folder})
        file(CREATE_LINK ${source_dir} ${root}/${folder} SYMBOLIC)
    endif()
    target_include_directories(${name} PUBLIC ${root})
    target_link_libraries(${name} PUBLIC ${L_PUBLIC} PRIVATE ${L_PRIVATE} quillbox_warnings)
endfunction()
