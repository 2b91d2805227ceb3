# Which headers a layer may and may not include, as LAYER:HEADER cases.
set(FORBIDDEN_INCLUDES
    base:term/cell_screen.h
    term:link/link.h
    term:door/door.h
    link:door/door.h
    door:store/player_store.h
    door:game/game.h
    door:combat/battle.h
    door:app/startup.h
    store:door/door.h
    store:term/cell_screen.h
    store:game/game.h
    store:league/packet.h
    league:door/door.h
    league:game/game.h
    game:combat/battle.h
    game:poker/poker_table.h
    game:watch/watch.h
    game:app/main_loop.h
    combat:poker/poker_table.h
    combat:app/main_loop.h
    poker:combat/battle.h
    poker:app/startup.h
    watch:game/game.h
    watch:server/server.h
    server:game/game.h
    server:watch/node_socket.h
    server:app/startup.h)
set(ALLOWED_INCLUDES
    term:base/text.h
    link:term/caller_utf8.h
    door:link/link.h
    store:base/unique_fd.h
    league:store/atomic_file.h
    game:league/league_view.h
    game:door/door.h
    game:store/player_store.h
    combat:door/door.h
    combat:game/game.h
    poker:game/game.h
    watch:door/console.h
    server:door/nodes_directory.h
    server:store/safe_name.h
    app:combat/battle.h
    app:poker/poker_table.h
    app:watch/watch.h
    app:server/server.h)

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
