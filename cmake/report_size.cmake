# cmake -DFILES=a;b -P report_size.cmake: prints "size: NAME BYTES bytes" for each file.
foreach(path IN LISTS FILES)
  file(SIZE "${path}" bytes)
  get_filename_component(name "${path}" NAME)
  message(STATUS "size: ${name} ${bytes} bytes")
endforeach()
