# The cloth solver, its files and the fitting job (with fake solvers and the real res/clolli).
mirra_add_test(NAME tryon_cloth_files_test LABEL unit SOURCES cloth/ClothFilesTest.cpp LIBS mirra_cloth)
mirra_add_test(NAME tryon_cloth_solver_test LABEL unit SOURCES cloth/ClothSolverTest.cpp LIBS mirra_cloth)
mirra_add_test(NAME tryon_fitting_job_test LABEL unit SOURCES cloth/FittingJobTest.cpp LIBS mirra_cloth Qt6::Test)
if(TARGET clolli)
  add_dependencies(tryon_fitting_job_test clolli)
  target_compile_definitions(tryon_fitting_job_test PRIVATE MIRRA_CLOLLI="$<TARGET_FILE:clolli>")
endif()
