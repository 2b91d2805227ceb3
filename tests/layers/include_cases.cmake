# Which headers a layer may and may not include, as LAYER:HEADER cases.
set(FORBIDDEN_INCLUDES
    door:game/game.h
    door:combat/battle.h
    door:app/startup.h
    game:combat/battle.h
    game:poker/poker_table.h
    game:app/main_loop.h
    combat:poker/poker_table.h
    combat:app/main_loop.h
    poker:combat/battle.h
    poker:app/startup.h)
set(ALLOWED_INCLUDES
    game:door/door.h
    combat:door/door.h
    combat:game/game.h
    poker:game/game.h
    app:combat/battle.h
    app:poker/poker_table.h)

# The layer, the header and a target name for one case.
function(layer_probe_name case layer_var header_var probe_var)
  string(REPLACE ":" ";" parts ${case})
  list(GET parts 0 layer)
  list(GET parts 1 header)
  string(MAKE_C_IDENTIFIER "probe_${layer}_includes_${header}" probe)
  set(${layer_var} ${layer} PARENT_SCOPE)
  set(${header_var} ${header} PARENT_SCOPE)
  set(${probe_var} ${probe} PARENT_SCOPE)
endfunction()
