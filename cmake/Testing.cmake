# Shared test helpers and fixture builders (pak, image, script, sound ... builders) in tests/support,
# used by the tests, the benchmarks and the fuzz targets alike.
file(GLOB KYREL_TESTING_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/support/*.cpp)
if(KYREL_TESTING_SOURCES)
  add_library(kyrel_testing STATIC ${KYREL_TESTING_SOURCES})
  target_include_directories(kyrel_testing PUBLIC ${PROJECT_SOURCE_DIR}/tests ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(kyrel_testing PUBLIC kyrel_resources ZLIB::ZLIB PNG::PNG JPEG::JPEG)
else()
  add_library(kyrel_testing INTERFACE)
  target_include_directories(kyrel_testing INTERFACE ${PROJECT_SOURCE_DIR}/tests ${PROJECT_SOURCE_DIR}/src)
endif()
