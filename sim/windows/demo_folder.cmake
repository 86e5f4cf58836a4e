# The Windows demo folder build/<preset>/demo: Veltrix_v3-demo.bat beside
# tolvex-sim.exe, Tolvex.dll and, when this build makes it, Veltrix_v3.exe.
# Included at the end of the top CMakeLists.txt, once every target is known.
set(tolvex_demo_dir ${CMAKE_BINARY_DIR}/demo)
set(tolvex_demo_files ${CMAKE_CURRENT_LIST_DIR}/Veltrix_v3-demo.bat $<TARGET_FILE:tolvex-sim> $<TARGET_FILE:Tolvex>)
set(tolvex_demo_targets tolvex-sim Tolvex)
if(TARGET Veltrix_v3)
  list(APPEND tolvex_demo_files $<TARGET_FILE:Veltrix_v3>)
  list(APPEND tolvex_demo_targets Veltrix_v3)
endif()
add_custom_target(windows_demo ALL
  COMMAND ${CMAKE_COMMAND} -E make_directory ${tolvex_demo_dir}
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${tolvex_demo_files} ${tolvex_demo_dir}
  COMMENT "Windows demo in ${tolvex_demo_dir}")
add_dependencies(windows_demo ${tolvex_demo_targets})
