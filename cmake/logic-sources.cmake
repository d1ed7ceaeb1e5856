# The one rule by which the build picks sources, by file name under src/:
#   *_win.cpp      Windows side (thin system calls behind small interfaces)
#   *_binding.cpp  script binding (exports and converters)
#   anything else  deciding logic, built and unit-tested on Linux too
# Shared by the build, the benchmarks and the fuzz targets.
function(qv_split_sources root logic_out win_out binding_out)
  file(GLOB_RECURSE all CONFIGURE_DEPENDS "${root}/src/*.cpp")
  set(logic)
  set(win)
  set(binding)
  foreach(f IN LISTS all)
    if(f MATCHES "_win\\.cpp$")
      list(APPEND win "${f}")
    elseif(f MATCHES "_binding\\.cpp$")
      list(APPEND binding "${f}")
    else()
      list(APPEND logic "${f}")
    endif()
  endforeach()
  set(${logic_out} ${logic} PARENT_SCOPE)
  set(${win_out} ${win} PARENT_SCOPE)
  set(${binding_out} ${binding} PARENT_SCOPE)
endfunction()

# The deciding logic's sources only.
function(qv_logic_sources root out)
  qv_split_sources("${root}" logic win binding)
  set(${out} ${logic} PARENT_SCOPE)
endfunction()
