// The page around the show: start screen and progress, the command line from the address,
// full screen, saving a frame, and the ANSI text at the end. It also keeps a few counters on
// window.quillimar that the browser tests read.
'use strict';
(function () {
  const $ = (id) => document.getElementById(id);
  const canvas = $('canvas');
  const params = new URLSearchParams(location.search);
  const state = window.quillimar = {
    ready: false, started: false, exited: false, status: null, frames: 0, firstFrameMs: null,
    audioPushes: 0, stdout: [], stderr: [], loadStart: performance.now(),
    readFile(name) {
      try { return new TextDecoder().decode(Module.FS.readFile(name)); } catch (e) { return null; }
    },
    // A file's bytes as base64 (a short string crosses to a test far faster than an array).
    readBytes(name) {
      try {
        const b = Module.FS.readFile(name);
        let s = '';
        for (let i = 0; i < b.length; i += 0x8000) s += String.fromCharCode.apply(null, b.subarray(i, i + 0x8000));
        return btoa(s);
      } catch (e) { return null; }
    },
  };

  // The command line: --no-dialog always, then what the address asks for.
  function commandLine() {
    const args = ['--no-dialog'];
    if (params.has('part')) args.push('--part', params.get('part'));
    if (params.has('seed')) args.push('--seed', params.get('seed'));
    const vt = params.get('virtual-time');
    if (vt !== null && vt !== '0' && vt !== 'false') args.push('--virtual-time');
    if (params.has('keys')) args.push('--keys', params.get('keys'));
    if (params.has('timeline')) args.push('--timeline', '/' + (params.get('timeline') || 'timeline.json').replace(/^\/+/, ''));
    if (params.has('bench')) args.push('--bench');  // frame work per part, printed at the end
    return args;
  }

  function setProgress(done, total) {
    $('bar').style.width = total > 0 ? (100 * done / total).toFixed(1) + '%' : '0';
  }

  function start() {
    if (!state.ready || state.started) return;
    state.started = true;
    $('start').hidden = true;
    canvas.focus();
    try {
      Module.callMain(commandLine());
    } catch (e) {
      if (!(e && e.name === 'ExitStatus')) throw e;
    }
  }

  // SGR colours of the text at the end (CGA colours; bold brightens).
  const kColours = ['#000', '#a00', '#0a0', '#a50', '#00a', '#a0a', '#0aa', '#aaa',
                    '#555', '#f55', '#5f5', '#ff5', '#55f', '#f5f', '#5ff', '#fff'];
  function renderAnsi(text) {
    const out = $('ansi');
    out.textContent = '';
    let fg = 7, bg = 0, bold = false;
    const re = /\x1b\[([0-9;]*)([A-Za-z])/g;
    let at = 0, m;
    const emit = (s) => {
      if (!s) return;
      const span = document.createElement('span');
      span.textContent = s;
      span.style.color = kColours[fg + (bold ? 8 : 0)];
      if (bg) span.style.background = kColours[bg];
      out.appendChild(span);
    };
    while ((m = re.exec(text)) !== null) {
      emit(text.slice(at, m.index));
      at = re.lastIndex;
      if (m[2] !== 'm') continue;
      for (const p of (m[1] === '' ? ['0'] : m[1].split(';')).map(Number)) {
        if (p === 0) { fg = 7; bg = 0; bold = false; }
        else if (p === 1) bold = true;
        else if (p === 22) bold = false;
        else if (p >= 30 && p <= 37) fg = p - 30;
        else if (p === 39) fg = 7;
        else if (p >= 40 && p <= 47) bg = p - 40;
        else if (p === 49) bg = 0;
      }
    }
    emit(text.slice(at));
    out.hidden = false;
    $('stage').hidden = true;
  }

  function finished(status) {
    if (state.exited) return;
    state.exited = true;
    state.status = status;
    if (status !== 0) console.error('quillimar ended with status ' + status + ': ' + state.stderr.join('\n'));
    renderAnsi(state.stdout.join('\n'));
  }

  function toggleFullscreen() {
    if (document.fullscreenElement) document.exitFullscreen();
    else document.documentElement.requestFullscreen().catch(() => {});
  }

  let shots = 0;
  function saveFrame() {
    canvas.toBlob((blob) => {
      const a = document.createElement('a');
      a.href = URL.createObjectURL(blob);
      a.download = 'quillimar-' + String(++shots).padStart(2, '0') + '.png';
      a.click();
      setTimeout(() => URL.revokeObjectURL(a.href), 1000);
    }, 'image/png');
  }

  // Before the show's own key handling: the page's keys, and any key to start.
  window.addEventListener('keydown', (e) => {
    if (!state.started) {
      if (state.ready && !e.repeat) { e.preventDefault(); start(); }
      return;
    }
    if (e.key === 'f' || e.key === 'F') { toggleFullscreen(); e.stopPropagation(); e.preventDefault(); }
    else if ((e.key === 's' || e.key === 'S') && !state.exited) { saveFrame(); e.stopPropagation(); e.preventDefault(); }
  }, true);
  $('go').addEventListener('click', start);
  $('start').addEventListener('click', (e) => { if (e.target !== $('go')) start(); });
  $('fullscreen').addEventListener('click', toggleFullscreen);

  // For the tests: each time the show writes a frame file (a "frame" key), the canvas must
  // show the same pixels, so the colours on the page are the colours of the frame. The show
  // writes the file beside its name (".frame-T.tga.tmp-...") and renames it into place when
  // whole: the bytes are compared when that file is closed, under the frame's own name.
  state.canvasChecks = [];
  function watchFrameFiles() {
    const FS = Module.FS, close = FS.close;
    let comparing = false;  // reading the frame file closes it too
    FS.close = function (stream) {
      const path = stream && stream.path;
      const result = close.apply(this, arguments);
      const m = !comparing && path && /^(.*\/)?\.?(frame-\d+\.tga)(\.tmp-[0-9-]+)?$/.exec(path);
      if (m) {
        comparing = true;
        try {
          const check = compareCanvas(path);
          check.path = (m[1] || '') + m[2];
          state.canvasChecks.push(check);
        } finally {
          comparing = false;
        }
      }
      return result;
    };
  }
  function compareCanvas(path) {
    const b = Module.FS.readFile(path);
    const w = b[12] | b[13] << 8, h = b[14] | b[15] << 8, bytes = b[16] >> 3, top = b[17] & 0x20;
    if (b[2] !== 2 || bytes < 3 || w !== canvas.width || h !== canvas.height) {
      return { path, error: 'frame file is not a ' + canvas.width + 'x' + canvas.height + ' true-colour TGA' };
    }
    const shown = canvas.getContext('2d').getImageData(0, 0, w, h).data;
    let diffs = 0;
    for (let y = 0; y < h; ++y) {
      const row = 18 + b[0] + (top ? y : h - 1 - y) * w * bytes;
      for (let x = 0; x < w; ++x) {
        const t = row + x * bytes, c = (y * w + x) * 4;
        if (b[t + 2] !== shown[c] || b[t + 1] !== shown[c + 1] || b[t] !== shown[c + 2]) ++diffs;
      }
    }
    return { path, diffs };
  }

  window.Module = {
    canvas,
    noInitialRun: true,
    print(line) {
      // emscripten's SDL notes the calls it ignores on standard output: not the show's text
      if (!/^SDL_\w+ called \(and ignored\)$/.test(line)) state.stdout.push(line);
    },
    printErr(line) { state.stderr.push(line); console.log('[quillimar] ' + line); },
    setStatus(text) {
      const m = /\((\d+(?:\.\d+)?)\/(\d+)\)/.exec(text || '');
      if (m) {
        setProgress(Number(m[1]), Number(m[2]));
        $('status').textContent = 'loading ' + (Number(m[1]) / 1048576).toFixed(1) + ' / ' +
                                  (Number(m[2]) / 1048576).toFixed(1) + ' MB';
      }
    },
    onRuntimeInitialized() {
      if (params.has('check-canvas')) watchFrameFiles();
      state.ready = true;
      setProgress(1, 1);
      $('status').textContent = 'ready';
      $('go').disabled = false;
      if (params.has('autostart')) start();
    },
    onFrame() {
      if (state.frames++ === 0) state.firstFrameMs = performance.now() - state.loadStart;
      const audio = window.SDL && SDL.audio;
      if (audio && audio.pushAudio && !audio.pushAudio.counted) {
        const push = audio.pushAudio;
        audio.pushAudio = function () { state.audioPushes++; return push.apply(this, arguments); };
        audio.pushAudio.counted = true;
      }
    },
    onExit: finished,
  };
  window.addEventListener('error', (e) => {
    if (e.error && e.error.name === 'ExitStatus') { finished(e.error.status); e.preventDefault(); }
  });
})();
