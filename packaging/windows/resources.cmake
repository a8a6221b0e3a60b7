# The Windows resources of a demo program: the icon kept beside this file
# (made by make_icon from the program's picture in docs/, as the Debian
# package's icons are; the cross build cannot run make_icon), its version
# information from the project's version, its desktop entry's comment and
# the licence's copyright line, and its manifest.
enable_language(RC)

set(windows_resources_dir ${CMAKE_CURRENT_LIST_DIR})

function(add_windows_resources program)
  set(PROGRAM ${program})
  set(PRODUCT vga-demos)
  set(FILE_VERSION_DOTS ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}.0)
  set(FILE_VERSION_COMMAS ${PROJECT_VERSION_MAJOR},${PROJECT_VERSION_MINOR},${PROJECT_VERSION_PATCH},0)
  file(STRINGS ${PROJECT_SOURCE_DIR}/packaging/desktop/${program}.desktop comment REGEX "^Comment=" LIMIT_COUNT 1)
  string(REGEX REPLACE "^Comment=" "" DESCRIPTION "${comment}")
  file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE COPYRIGHT REGEX "^Copyright " LIMIT_COUNT 1)
  string(REGEX REPLACE "^Copyright \\(c\\) [0-9-]+ " "" COMPANY "${COPYRIGHT}")
  if(NOT DESCRIPTION OR NOT COPYRIGHT)
    message(FATAL_ERROR "no Comment in packaging/desktop/${program}.desktop or no Copyright line in LICENSE")
  endif()
  set(ICON ${windows_resources_dir}/${program}.ico)
  set(output_dir ${CMAKE_BINARY_DIR}/windows-resources)
  set(MANIFEST ${output_dir}/${program}.manifest)
  configure_file(${windows_resources_dir}/program.manifest.in ${MANIFEST} @ONLY)
  configure_file(${windows_resources_dir}/program.rc.in ${output_dir}/${program}.rc @ONLY)
  target_sources(${program} PRIVATE ${output_dir}/${program}.rc)
  # windres does not say which files a script takes in.
  set_property(SOURCE ${output_dir}/${program}.rc APPEND PROPERTY OBJECT_DEPENDS ${ICON} ${MANIFEST})
endfunction()
