// The caller's terminal: the game's 80 x 25 screen in UTF-8, the keys as
// the game reads them, and the call's end or loss said under it.
"use strict";

(function () {
  const status = document.getElementById("status");
  const term = new Terminal({
    cols: 80,
    rows: 25,
    // A font whose box characters meet their neighbours, and no spacing
    // between rows or cells that would break the frames apart.
    fontFamily: '"DejaVu Sans Mono", "Liberation Mono", monospace',
    fontSize: 18,
    lineHeight: 1.0,
    letterSpacing: 0,
    cursorBlink: true,
    scrollback: 0,
    convertEol: false,
    macOptionIsMeta: false,
  });
  term.open(document.getElementById("terminal"));
  window.sandreaversTerminal = term;

  const scheme = location.protocol === "https:" ? "wss:" : "ws:";
  const socket = new WebSocket(scheme + "//" + location.host + "/call");
  socket.binaryType = "arraybuffer";

  function say(text, kind) {
    status.textContent = text;
    status.className = kind;
  }

  socket.onopen = () => {
    say("Connected.", "");
    term.focus();
  };
  socket.onmessage = (event) => term.write(new Uint8Array(event.data));
  socket.onclose = (event) => {
    if (event.code === 1000) say("The call has ended.", "ended");
    else say("The connection was lost.", "lost");
    term.options.cursorBlink = false;
    term.options.disableStdin = true;
  };

  // Alt keys are the sysop's, never the caller's: the terminal sends
  // nothing for them.
  term.attachCustomKeyEventHandler((event) => !event.altKey);
  term.onData((data) => {
    if (socket.readyState === WebSocket.OPEN) socket.send(data);
  });
})();
