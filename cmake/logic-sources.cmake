# The deciding logic's sources: every src/**/*.cpp that is neither the
# Windows side (*_win.cpp) nor a script binding (*_binding.cpp). Shared by the
# build, the benchmarks and the fuzz targets.
function(qv_logic_sources root out)
  file(GLOB_RECURSE all CONFIGURE_DEPENDS "${root}/src/*.cpp")
  set(logic)
  foreach(f IN LISTS all)
    if(NOT f MATCHES "_(win|binding)\\.cpp$")
      list(APPEND logic "${f}")
    endif()
  endforeach()
  set(${out} ${logic} PARENT_SCOPE)
endfunction()
