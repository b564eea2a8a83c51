# wirebeck protocol clients and coders: HTTP download from a local nginx beside curl fetching
# the same file in the same run; base64 beside OpenSSL's base64 coder, quoted-printable beside a
# plain copy.
find_package(OpenSSL COMPONENTS Crypto)
if(TARGET wirebeck AND OpenSSL_FOUND)
  tq_add_bench(wirebeck_proto_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/wirebeck_proto_bench.cpp
               LIBS wirebeck tq_proto_peers Qt6::Core OpenSSL::Crypto)
  target_include_directories(wirebeck_proto_bench PRIVATE ${PROJECT_SOURCE_DIR}/tests/wirebeck)
endif()
