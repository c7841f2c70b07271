# The master catalogue of translatable texts, extracted from the sources at build time
# (scripts/extract_catalogue.py): every literal passed to localise_string or to the log
# procedures. The application places the file beside its executable, where the localiser
# reads it at start-up.
find_package(Python3 COMPONENTS Interpreter REQUIRED)

set(PELVOR_CATALOGUE_REVISION 158)
set(PELVOR_MASTER_CATALOGUE ${PROJECT_BINARY_DIR}/catalogue/Manager_original.ini)

set(catalogue_roots "")
set(catalogue_sources "")
foreach(subsystem platform foundation storage drives media picture bluray dvd app)
  if(EXISTS ${PROJECT_SOURCE_DIR}/${subsystem})
    list(APPEND catalogue_roots ${PROJECT_SOURCE_DIR}/${subsystem})
    file(GLOB_RECURSE found CONFIGURE_DEPENDS
         ${PROJECT_SOURCE_DIR}/${subsystem}/*.cpp ${PROJECT_SOURCE_DIR}/${subsystem}/*.h)
    list(APPEND catalogue_sources ${found})
  endif()
endforeach()

add_custom_command(
  OUTPUT ${PELVOR_MASTER_CATALOGUE}
  COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/scripts/extract_catalogue.py
          --output ${PELVOR_MASTER_CATALOGUE} --revision ${PELVOR_CATALOGUE_REVISION}
          ${catalogue_roots}
  DEPENDS ${PROJECT_SOURCE_DIR}/scripts/extract_catalogue.py ${catalogue_sources}
  COMMENT "Extracting the master catalogue of translatable texts"
  VERBATIM)
add_custom_target(pelvor_master_catalogue ALL DEPENDS ${PELVOR_MASTER_CATALOGUE})
