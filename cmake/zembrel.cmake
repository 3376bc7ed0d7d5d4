# zr_subsystem(NAME): the static library zr_NAME from every .cpp of the calling
# folder (except main.cpp, which belongs to the executable).
function(zr_subsystem name)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  list(FILTER sources EXCLUDE REGEX "/main\\.cpp$")
  if(NOT sources)
    # A subsystem with no code yet still gets its library.
    set(sources ${CMAKE_CURRENT_BINARY_DIR}/empty.cpp)
    file(WRITE ${sources} "")
  endif()
  add_library(zr_${name} STATIC ${sources})
  target_link_libraries(zr_${name} PUBLIC zr_flags)
endfunction()

# zr_nasm_blob(TARGET OUT_VAR ASM...): assembles each .asm file into a flat
# binary and wraps it as a C++ array `<stem>_bin` / `<stem>_bin_size` in a
# generated source added to TARGET. Used for the 8086 fixtures. %include
# looks in the .asm file's folder; nasm's dependency file makes a change to
# an included file rebuild the blobs that include it.
function(zr_nasm_blob target)
  foreach(asm IN LISTS ARGN)
    get_filename_component(stem ${asm} NAME_WE)
    get_filename_component(dir ${CMAKE_CURRENT_SOURCE_DIR}/${asm} DIRECTORY)
    set(bin ${CMAKE_CURRENT_BINARY_DIR}/blobs/${stem}.bin)
    set(dep ${CMAKE_CURRENT_BINARY_DIR}/blobs/${stem}.bin.d)
    set(cpp ${CMAKE_CURRENT_BINARY_DIR}/blobs/${stem}_bin.cpp)
    add_custom_command(OUTPUT ${bin}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/blobs
      COMMAND ${NASM_EXECUTABLE} -f bin -i ${dir}/ -o ${bin} ${CMAKE_CURRENT_SOURCE_DIR}/${asm}
      # A run of its own: nasm 2.16.01's -MD leaves the included files out.
      COMMAND ${NASM_EXECUTABLE} -f bin -i ${dir}/ -M -MF ${dep} -MT ${bin} ${CMAKE_CURRENT_SOURCE_DIR}/${asm}
      DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${asm}
      DEPFILE ${dep}
      COMMENT "nasm ${asm}")
    add_custom_command(OUTPUT ${cpp}
      COMMAND ${CMAKE_COMMAND} -DIN=${bin} -DOUT=${cpp} -DNAME=${stem}_bin -P ${PROJECT_SOURCE_DIR}/cmake/embed.cmake
      DEPENDS ${bin} ${PROJECT_SOURCE_DIR}/cmake/embed.cmake)
    target_sources(${target} PRIVATE ${cpp})
  endforeach()
endfunction()

# zr_page_beside(TARGET FOLDER FILE...): copies FOLDER's FILEs into a
# "mission-editor" folder next to TARGET's program, the first place the
# editor's launcher looks for its page; a changed file is copied again.
function(zr_page_beside target folder)
  get_target_property(out ${target} RUNTIME_OUTPUT_DIRECTORY)
  if(NOT out)
    get_target_property(out ${target} BINARY_DIR)
  endif()
  get_property(multi_config GLOBAL PROPERTY GENERATOR_IS_MULTI_CONFIG)
  if(multi_config)
    string(APPEND out "/$<CONFIG>")
  endif()
  set(copies "")
  foreach(name IN LISTS ARGN)
    set(copy ${out}/mission-editor/${name})
    add_custom_command(OUTPUT ${copy}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${out}/mission-editor
      COMMAND ${CMAKE_COMMAND} -E copy ${folder}/${name} ${copy}
      DEPENDS ${folder}/${name}
      COMMENT "page ${name} beside ${target}")
    list(APPEND copies ${copy})
  endforeach()
  add_custom_target(${target}_page DEPENDS ${copies})
  add_dependencies(${target} ${target}_page)
endfunction()
