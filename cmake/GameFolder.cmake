# The game folders, made from data/ and the tools' sources:
#   ZUN_SAMPLE_GAME_DIR (target game_sample, BUILD/game-sample): the sample data with the grid files
#     of every world's realms; the whole-game tests run on copies of it.
#   ZUN_GAME_DIR (target game_folder, BUILD/game unless set; scripts/configure-release.sh sets
#     build/game): that folder with everything the tools draw, convert and generate for the game
#     (meshes, fonts, pictures, voices, movies, the impostor atlas); scripts/run.sh runs the game
#     there, the benchmarks on copies of it.
# Each step depends on its sources and its tool, so a rebuild remakes only what changed. The steps
# that write many files leave a stamp in the folder's .stamps/, so that a folder deleted is made
# again whole.
# zun_use_game_folder(TARGET [SAMPLE]) links TARGET after the game folder (SAMPLE: the sample
# folder) is made and gives its sources the folder's path as ZUN_GAME_FOLDER
# (tests/support/GameFolderPath.h).
set(ZUN_SAMPLE_GAME_DIR ${CMAKE_BINARY_DIR}/game-sample)
set(ZUN_GAME_DIR ${CMAKE_BINARY_DIR}/game CACHE PATH "The game folder the target game_folder makes")
set(ZUN_GAME_STAMPS ${ZUN_GAME_DIR}/.stamps)

set(zun_data ${PROJECT_SOURCE_DIR}/data)
set(zun_tools ${PROJECT_SOURCE_DIR}/tools)
set(zun_sources ${zun_tools}/texconv/sources)

# The sample folder: the data, then each realm's grid files from its description. A file of each
# step's output stands for it, so that the steps run again where the folder was deleted.
file(GLOB_RECURSE zun_data_files CONFIGURE_DEPENDS ${zun_data}/*)
set(sample_outputs ${ZUN_SAMPLE_GAME_DIR}/config.ini)
add_custom_command(OUTPUT ${sample_outputs}
  COMMAND ${CMAKE_COMMAND} -DFROM=${zun_data} -DTO=${ZUN_SAMPLE_GAME_DIR}
    -P ${PROJECT_SOURCE_DIR}/cmake/CopyTree.cmake
  COMMAND ${CMAKE_COMMAND} -E touch ${sample_outputs}
  DEPENDS ${zun_data_files} ${PROJECT_SOURCE_DIR}/cmake/CopyTree.cmake
  COMMENT "Copying the sample data into ${ZUN_SAMPLE_GAME_DIR}" VERBATIM)
file(GLOB zun_realm_gens CONFIGURE_DEPENDS ${zun_data}/Missions/*/*/realm.gen)
foreach(gen ${zun_realm_gens})
  get_filename_component(dir ${gen} DIRECTORY)
  file(RELATIVE_PATH realm ${zun_data} ${dir})
  add_custom_command(OUTPUT ${ZUN_SAMPLE_GAME_DIR}/${realm}/realm.terrain
    COMMAND ${CMAKE_COMMAND} -E make_directory ${ZUN_SAMPLE_GAME_DIR}/${realm}
    COMMAND realmgen ${gen} ${ZUN_SAMPLE_GAME_DIR}/${realm} > /dev/null
    DEPENDS ${gen} realmgen
    COMMENT "Making the grid files of ${realm}" VERBATIM)
  list(APPEND sample_outputs ${ZUN_SAMPLE_GAME_DIR}/${realm}/realm.terrain)
endforeach()
add_custom_target(game_sample DEPENDS ${sample_outputs})

# The game folder: the sample folder's files where they changed, then what the tools make.
set(game ${ZUN_GAME_DIR})
add_custom_command(OUTPUT ${ZUN_GAME_STAMPS}/game-sample
  COMMAND ${CMAKE_COMMAND} -E make_directory ${ZUN_GAME_STAMPS}
  COMMAND ${CMAKE_COMMAND} -DFROM=${ZUN_SAMPLE_GAME_DIR} -DTO=${game}
    -P ${PROJECT_SOURCE_DIR}/cmake/CopyTree.cmake
  COMMAND ${CMAKE_COMMAND} -E touch ${ZUN_GAME_STAMPS}/game-sample
  DEPENDS ${sample_outputs}
  COMMENT "Copying the sample folder into ${game}" VERBATIM)
set(game_outputs ${ZUN_GAME_STAMPS}/game-sample)

# zun_game_step(STAMP NAME | OUTPUT FILE... DEPENDS ... COMMAND ...): a step of the game folder,
# whose output is its stamp NAME, or the files it writes.
function(zun_game_step)
  cmake_parse_arguments(arg "" "STAMP" "OUTPUT;DEPENDS;COMMAND" ${ARGN})
  set(touch)
  if(arg_STAMP)
    set(arg_OUTPUT ${ZUN_GAME_STAMPS}/${arg_STAMP})
    set(touch COMMAND ${CMAKE_COMMAND} -E touch ${arg_OUTPUT})
  endif()
  set(dirs)
  foreach(out ${arg_OUTPUT})
    get_filename_component(dir ${out} DIRECTORY)
    list(APPEND dirs ${dir})
  endforeach()
  list(REMOVE_DUPLICATES dirs)
  add_custom_command(OUTPUT ${arg_OUTPUT}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${dirs}
    COMMAND ${arg_COMMAND} ${touch}
    DEPENDS ${arg_DEPENDS}
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR} VERBATIM)
  set(game_outputs ${game_outputs} ${arg_OUTPUT} PARENT_SCOPE)
endfunction()

# zun_drawn_files(VAR SCRIPT [SOURCE...]): the files a drawing script of ours writes into the game
# folder, as it lists them with --list; the configuration is made again when it or a source it
# reads changes.
function(zun_drawn_files var script)
  execute_process(COMMAND python3 ${script} --list OUTPUT_VARIABLE listed
    RESULT_VARIABLE failed OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(failed OR listed STREQUAL "")
    message(FATAL_ERROR "${script} --list did not name its files")
  endif()
  string(REPLACE "\n" ";" listed "${listed}")
  list(TRANSFORM listed PREPEND ${ZUN_GAME_DIR}/)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${script} ${ARGN})
  set(${var} ${listed} PARENT_SCOPE)
endfunction()

# zun_texconv(OUT SOURCE): a picture converted from its PNG source.
function(zun_texconv out src)
  zun_game_step(OUTPUT ${out} DEPENDS ${src} texconv COMMAND texconv ${out} ${src})
  set(game_outputs ${game_outputs} PARENT_SCOPE)
endfunction()

# The sample meshes, shaped from their descriptions.
file(GLOB_RECURSE shapes CONFIGURE_DEPENDS ${zun_data}/*.shapes ${zun_data}/*.animshapes)
zun_game_step(STAMP meshes DEPENDS ${shapes} meshtool ${zun_tools}/meshtool/make_sample_meshes.sh
  COMMAND ${zun_tools}/meshtool/make_sample_meshes.sh $<TARGET_FILE:meshtool> ${zun_data} ${game})
# The sample page fonts, rasterised from the system's DejaVu fonts.
zun_game_step(STAMP fonts DEPENDS apftool ${zun_tools}/apftool/make_sample_fonts.sh
  COMMAND ${zun_tools}/apftool/make_sample_fonts.sh $<TARGET_FILE:apftool> ${game})
# The interface's sample pictures (button strips, frames, scroll and spin parts), drawn from their
# descriptions; the countries' flags of the player choice.
# Each writes NAME.bmp for every "picture NAME" of its description.
file(GLOB arts CONFIGURE_DEPENDS ${zun_data}/Data/doka/art/*.art)
foreach(art ${arts})
  get_filename_component(name ${art} NAME_WE)
  set(out ${game}/Data/doka/Images)
  if(name STREQUAL "flags")
    set(out ${game}/ui/flags)
  endif()
  file(STRINGS ${art} pictures REGEX "^[ \t]*picture[ \t]")
  list(TRANSFORM pictures REPLACE "^[ \t]*picture[ \t]+([^ \t]+).*$" "${out}/\\1.bmp")
  zun_game_step(OUTPUT ${pictures} DEPENDS ${art} uiart COMMAND uiart ${art} ${out})
endforeach()
# The main menu's background pictures, drawn by a script of ours.
set(backgrounds ${game}/ui/doka/assets/MainMenu/background)
zun_game_step(OUTPUT ${backgrounds}/mainmenu_1024x768.bmp ${backgrounds}/mainmenu_1280x1024.bmp
  DEPENDS ${zun_tools}/menuart/make_backgrounds.py ${zun_tools}/common/tool_output.py
  COMMAND python3 ${zun_tools}/menuart/make_backgrounds.py ${backgrounds})
# The in-game interface's buttons from their PNG sources (tools/texconv/make_hud_sources.py).
file(GLOB srcs CONFIGURE_DEPENDS ${zun_sources}/hud_*.png)
foreach(src ${srcs})
  get_filename_component(name ${src} NAME_WE)
  zun_texconv(${game}/Data/doka/Images/${name}.tga ${src})
endforeach()
# The information panel's object icons, buttons and line pictures from their PNG sources
# (tools/texconv/make_infopanel_sources.py).
foreach(kind icon ui)
  set(out ${game}/UI/Icons)
  if(kind STREQUAL "ui")
    set(out ${game}/ui/doka/InfoPanel)
  endif()
  file(GLOB srcs CONFIGURE_DEPENDS ${zun_sources}/infopanel_${kind}_*.png)
  foreach(src ${srcs})
    get_filename_component(name ${src} NAME_WE)
    string(REPLACE "infopanel_${kind}_" "" name ${name})
    zun_texconv(${out}/${name}.tga ${src})
  endforeach()
endforeach()
# The challenge screens' town and rank icons, the goals', restrictions' and bonuses' pictures and
# the challenge realms' pictures, and the free-build map's preview; the pie menu's icons and rings
# and the attack cursor of choose-target mode; the campaign map, its town icon and the campaign
# screen's default town icon.
# Each script names the files it writes (--list), so that the sample data's names may name them.
zun_drawn_files(mode_art ${zun_tools}/modeart/make_mode_art.py ${zun_tools}/common/tool_output.py)
zun_game_step(OUTPUT ${mode_art}
  DEPENDS ${zun_tools}/modeart/make_mode_art.py ${zun_tools}/common/tool_output.py
  COMMAND python3 ${zun_tools}/modeart/make_mode_art.py ${game})
zun_drawn_files(pie_art ${zun_tools}/pieart/make_pie_art.py ${zun_tools}/pieart/editor_glyphs.py
  ${zun_tools}/common/tool_output.py)
zun_game_step(OUTPUT ${pie_art}
  DEPENDS ${zun_tools}/pieart/make_pie_art.py ${zun_tools}/pieart/editor_glyphs.py
    ${zun_tools}/common/tool_output.py
  COMMAND python3 ${zun_tools}/pieart/make_pie_art.py ${game})
zun_drawn_files(campaign_map ${zun_tools}/modeart/make_campaign_map.py
  ${zun_tools}/modeart/make_mode_art.py ${zun_tools}/common/tool_output.py)
zun_game_step(OUTPUT ${campaign_map}
  DEPENDS ${zun_tools}/modeart/make_campaign_map.py ${zun_tools}/modeart/make_mode_art.py
    ${zun_tools}/common/tool_output.py
  COMMAND python3 ${zun_tools}/modeart/make_campaign_map.py ${game})
# The campaign's intro pictures from their PNG sources, and the voice of its first mission.
foreach(intro intro1 intro2)
  zun_texconv(${game}/Missions/Campaign/${intro}.tga ${zun_sources}/${intro}.png)
endforeach()
zun_game_step(OUTPUT ${game}/Missions/Campaign/intro1.ogg DEPENDS sndgen
  COMMAND sndgen --voice ${game}/Missions/Campaign/intro1.ogg)
# The notification icons and picture and the Rome approval window's level bar from their PNG
# sources (tools/texconv/make_notify_sources.py), and the sample notification's voice.
foreach(name scroll default letter)
  zun_texconv(${game}/ui/doka/assets/notifications/${name}.tga ${zun_sources}/notify_${name}.png)
endforeach()
zun_texconv(${game}/Data/doka/Images/approval_bar.tga ${zun_sources}/approval_bar.png)
zun_game_step(OUTPUT ${game}/Data/Sounds/Voice/sample_notice.ogg DEPENDS sndgen
  COMMAND sndgen --voice ${game}/Data/Sounds/Voice/sample_notice.ogg)
# The map editor's status icons from their PNG sources (tools/texconv/make_editor_sources.py).
file(GLOB srcs CONFIGURE_DEPENDS ${zun_sources}/editor_*.png)
foreach(src ${srcs})
  get_filename_component(name ${src} NAME_WE)
  string(REGEX REPLACE "^editor_" "" name ${name})
  string(REPLACE "_" " " name ${name})
  zun_texconv("${game}/ui/editor/status/${name}.tga" ${src})
endforeach()
# The editor's icons of the terrain types and roads, named after their textures in terrain.xml,
# and the mark over a steep type's icon (tools/texconv/make_type_icon_sources.py).
file(GLOB srcs CONFIGURE_DEPENDS ${zun_sources}/edtype_*_*.png)
foreach(src ${srcs})
  get_filename_component(name ${src} NAME_WE)
  string(REGEX MATCH "^edtype_([^_]+)_(.*)$" name ${name})
  zun_texconv(${game}/UI/editor/${CMAKE_MATCH_1}/${CMAKE_MATCH_2}.dds ${src})
endforeach()
zun_texconv(${game}/ui/editor/Terrain/vertical.tga ${zun_sources}/edtype_vertical.png)

# The impostor atlas and its table for the classes marked "use_billboards", made by the game itself
# (a headless run of the sample world that calls GenerateBillboards) in a copy of all the above.
# The game runs without them, only with no impostors.
zun_game_step(STAMP billboards DEPENDS zun ${zun_tools}/billboards/make_billboards.sh ${game_outputs}
  COMMAND sh -c "\"$0\" \"$1\" \"$2\" || echo 'game folder: no impostor atlas was made, so far objects are not drawn as impostors' >&2"
    ${zun_tools}/billboards/make_billboards.sh $<TARGET_FILE:zun> ${game})
# The splash sequences with their pictures and movie (numbered frames, a tone), and the campaign's
# intro movie.
zun_game_step(OUTPUT ${game}/Data/Splash/logo.bmp ${game}/Data/Splash/exit.bmp
    ${game}/Data/Splash/intro.ogv ${game}/Missions/Campaign/intro1.ogv
  DEPENDS moviegen ${zun_tools}/moviegen/make_sample_movies.sh
  COMMAND ${zun_tools}/moviegen/make_sample_movies.sh $<TARGET_FILE:moviegen> ${game})

add_custom_target(game_folder DEPENDS ${game_outputs})

# The folders' files stand for them in the link of a program that uses one, so that its sources
# compile while the folder is made.
set(ZUN_SAMPLE_GAME_FILES ${sample_outputs})
set(ZUN_GAME_FILES ${game_outputs})
function(zun_use_game_folder target)
  # The header tests/support/GameFolderPath.h gives the path.
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  if(ARGN STREQUAL "SAMPLE")
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${ZUN_SAMPLE_GAME_FILES})
    target_compile_definitions(${target} PRIVATE ZUN_GAME_FOLDER="${ZUN_SAMPLE_GAME_DIR}")
  else()
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${ZUN_GAME_FILES})
    target_compile_definitions(${target} PRIVATE ZUN_GAME_FOLDER="${ZUN_GAME_DIR}")
  endif()
endfunction()
