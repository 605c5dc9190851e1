// The show's main waits (its frame waits hand control to the browser), so it returns long after
// callMain did, and this emscripten drops a return that comes after such a wait: no exit, so no
// status, no flushed standard output (the ANSI text) and no onExit. callMain here finishes the
// run when main really returns, or when the program calls exit after a wait, as a native exit
// would.
(function () {
  // Once the program is done nothing may hold the runtime: closing the audio device cancels the
  // device's pending timer without giving back the hold that timer took, and exit would then
  // keep the runtime (no exit handlers, no onExit).
  function finish(status) {
    if (runtimeExited) return;
    runtimeKeepaliveCounter = 0;
    try {
      exit(status);
    } catch (e) {
      if (!(e instanceof ExitStatus)) throw e;
    }
  }
  var start = Module['callMain'];
  Module['callMain'] = function (args) {
    var result = start(args);
    if (Asyncify.currData) {
      Asyncify.whenDone().then(finish, function (e) {
        if (!(e instanceof ExitStatus)) throw e;
        finish(e.status);
      });
    }
    return result;
  };
})();
