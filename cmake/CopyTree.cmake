# cmake -DFROM=DIR -DTO=DIR -P CopyTree.cmake: copies every file below FROM to the same place below
# TO where it is missing there or differs, so that the files left alone keep their times.
file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE "${FROM}" "${FROM}/*")
foreach(file IN LISTS files)
  get_filename_component(dir "${TO}/${file}" DIRECTORY)
  file(MAKE_DIRECTORY "${dir}")
  file(COPY_FILE "${FROM}/${file}" "${TO}/${file}" ONLY_IF_DIFFERENT)
endforeach()
