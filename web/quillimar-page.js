// The page around the show: start screen and progress, the command line from the address (and
// what is wrong with it, in words), the control bar (pause, the parts on a timeline, volume,
// full screen, a link to the moment), saving a frame, and the ANSI text at the end with a way
// to play again. It also keeps a few counters on window.quillimar that the browser tests read.
'use strict';
(function () {
  const $ = (id) => document.getElementById(id);
  const canvas = $('canvas');
  const params = new URLSearchParams(location.search);

  // The show's parts and the show time each begins at, and its length, as `quillimar --chapters`
  // prints them (the suite compares the two).
  const kChapters = [[6600, 'lights'], [66929, 'waves'], [181834, 'planet'], [277139, 'animation 1'],
                     [279119, 'translucent'], [331936, 'animation 2'], [334409, 'mirror'],
                     [386744, 'scene'], [441932, 'tunnel'], [456570, 'credits']];
  const kLengthMs = 569800;
  // The parts ?part= starts at (the program's --part).
  const kParts = ['lights', 'waves', 'planet', 'translucent', 'mirror', 'scene', 'tunnel', 'credits'];
  const kKeyNames = /^(?:[a-z0-9.]|escape|esc|enter|return|space|close|frame|presents|period|up|down|left|right|home|pageup|pagedown)$/i;

  // "3:12.4" for 192400 ms.
  function timeText(ms) {
    const tenths = Math.floor((Math.max(0, ms) + 50) / 100);
    return Math.floor(tenths / 600) + ':' + String(Math.floor(tenths / 10) % 60).padStart(2, '0') + '.' + (tenths % 10);
  }
  // Seconds ("192.4") or minutes and seconds ("3:12.4") to ms, as --start takes them; null else.
  function parseTime(text) {
    const m = /^(?:(\d+):)?(\d+(?:\.\d*)?|\.\d+)$/.exec(text || '');
    if (!m) return null;
    const seconds = Number(m[2]);
    if (m[1] !== undefined && seconds >= 60) return null;
    return Math.round((Number(m[1] || 0) * 60 + seconds) * 1000);
  }

  // What is wrong with the address, one sentence each (empty when it can be played).
  function addressProblems() {
    const problems = [];
    if (params.has('part') && !kParts.includes(params.get('part'))) {
      problems.push(`there is no part "${params.get('part')}" to start at (?part= takes ${kParts.join(', ')})`);
    }
    if (params.has('t')) {
      const ms = parseTime(params.get('t'));
      if (ms === null) problems.push(`"${params.get('t')}" is not a time of the show (?t= takes seconds, as 192.4, or minutes and seconds, as 3:12.4)`);
      else if (ms > kLengthMs) problems.push(`${params.get('t')} is past the end of the show (${timeText(kLengthMs)})`);
      if (params.has('part')) problems.push('?t= and ?part= cannot be used together');
    }
    if (params.has('seed') && !(/^\d+$/.test(params.get('seed')) && Number(params.get('seed')) <= 4294967295)) {
      problems.push(`"${params.get('seed')}" is not a seed (?seed= takes a whole number from 0 to 4294967295)`);
    }
    if (params.has('keys')) {
      const items = params.get('keys').split(',');
      const bad = items.find((k) => !/^\d+:/.test(k) || Number(k.split(':')[0]) > 4294967295 || !kKeyNames.test(k.slice(k.indexOf(':') + 1)));
      if (!params.get('keys') || bad !== undefined) {
        problems.push(`"${bad === undefined ? '' : bad}" is not a key press (?keys= takes TIME:KEY,... with TIME in ms and KEY a letter, a digit, escape, enter, space, close, frame, left, right, up, down, home, pageup or pagedown)`);
      }
    }
    return problems;
  }
  const problems = addressProblems();
  // A click on a part of the start screen starts there, whatever the address said.
  let startAtMs = null;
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
  // A bad address plays the show from the start (its problems are on the screen).
  function commandLine() {
    const args = ['--no-dialog'];
    if (startAtMs !== null) {
      if (startAtMs > 0) args.push('--start', (startAtMs / 1000).toFixed(3));
      return args;
    }
    if (problems.length) return args;
    if (params.has('part')) args.push('--part', params.get('part'));
    if (params.has('t')) args.push('--start', params.get('t'));
    if (params.has('seed')) args.push('--seed', params.get('seed'));
    const vt = params.get('virtual-time');
    if (vt !== null && vt !== '0' && vt !== 'false') args.push('--virtual-time');
    if (params.has('keys')) args.push('--keys', params.get('keys'));
    // The timeline has a folder of its own, so that no name can overwrite the show's archive.
    if (params.has('timeline')) args.push('--timeline', timelinePath());
    if (params.has('bench')) args.push('--bench');  // frame work per part, printed at the end
    // The sound (--wav) likewise, in /sound/.
    if (params.has('wav')) args.push('--wav', '/sound/' + ((params.get('wav') || 'sound.wav').replace(/[\/\\]/g, '_') || 'sound.wav'));
    return args;
  }
  function timelinePath() {
    return '/timeline/' + ((params.get('timeline') || 'timeline.json').replace(/[\/\\]/g, '_') || 'timeline.json');
  }

  function setProgress(done, total) {
    $('bar').style.width = total > 0 ? (100 * done / total).toFixed(1) + '%' : '0';
  }

  function start() {
    if (!state.ready || state.started) return;
    state.started = true;
    $('start').hidden = true;
    canvas.focus();
    showControls();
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
    $('end').hidden = false;
    $('stage').hidden = true;
    $('controls').hidden = true;
  }

  function finished(status) {
    if (state.exited) return;
    state.exited = true;
    state.status = status;
    if (status !== 0) {
      console.error('quillimar ended with status ' + status + ': ' + state.stderr.join('\n'));
      // The program's own words, and the parts, when the address asked for what it cannot do.
      const why = state.stderr.filter((l) => /^quillimar: /.test(l)).join(' ') || state.stderr.slice(-3).join(' ');
      $('end-error').textContent = 'The show ended with an error (status ' + status + '): ' + (why || 'no reason given') +
        (status === 2 ? ' The parts: ' + kParts.join(', ') + '.' : '');
      $('end-error').hidden = false;
    }
    renderAnsi(state.stdout.join('\n'));
  }

  // ---- the start screen: the parts with their times, what the address got wrong, loading --
  $('length').textContent = timeText(kLengthMs);
  for (const [ms, name] of kChapters) {
    const li = document.createElement('li');
    const b = document.createElement('button');
    b.textContent = timeText(ms) + '  ' + name;
    b.dataset.ms = ms;
    b.addEventListener('click', (e) => { e.stopPropagation(); startAtMs = ms === kChapters[0][0] ? 0 : ms; start(); });
    li.appendChild(b);
    $('chapter-list').appendChild(li);
  }
  if (problems.length) {
    $('error').textContent = 'This address cannot be played as it is: ' + problems.join('; ') +
      '. Start plays the show from the beginning, or choose a part below.';
    $('error').hidden = false;
  }
  function loadFailed(what) {
    if (state.ready || state.loadError) return;
    state.loadError = what;
    $('status').textContent = 'The show could not be loaded: ' + what + '.';
    $('status').classList.add('failed');
    $('go').disabled = true;
  }
  // A part of the site that does not arrive (the script, the WebAssembly, the data) says so.
  window.addEventListener('error', (e) => {
    const t = e.target;
    if (t && t.tagName === 'SCRIPT') loadFailed(`${t.getAttribute('src')} did not arrive`);
    else if (!state.ready && e.message && !(e.error && e.error.name === 'ExitStatus')) {
      loadFailed(/quillimar\.data|data file/i.test(e.message) || /Not Found/.test(e.message)
        ? `the show's data (quillimar.data) did not arrive (${e.message.replace(/^Uncaught (Error: )?/, '')})` : e.message);
    }
  }, true);

  // ---- the control bar --------------------------------------------------------------------
  const api = (name, ...args) => (window.Module && Module['_' + name] ? Module['_' + name](...args) : undefined);
  const kHideMs = 3000;
  let hideTimer = null;
  function showControls() {
    if (!state.started || state.exited) return;
    $('controls').hidden = false;
    $('controls').classList.add('shown');
    clearTimeout(hideTimer);
    hideTimer = setTimeout(() => $('controls').classList.remove('shown'), kHideMs);
  }
  for (let i = 0; i < kChapters.length; ++i) {
    const [ms, name] = kChapters[i], end = i + 1 < kChapters.length ? kChapters[i + 1][0] : kLengthMs;
    const c = document.createElement('button');
    c.className = 'chapter';
    c.title = timeText(ms) + ' ' + name;
    c.textContent = name;
    c.dataset.ms = ms;
    c.style.left = (100 * ms / kLengthMs) + '%';
    c.style.width = (100 * (end - ms) / kLengthMs) + '%';
    c.addEventListener('click', (e) => { e.stopPropagation(); seek(ms); });
    $('timeline').appendChild(c);
  }
  $('timeline').addEventListener('click', (e) => {
    const r = $('timeline').getBoundingClientRect();
    seek(Math.round(kLengthMs * Math.min(1, Math.max(0, (e.clientX - r.left) / r.width))));
  });
  function seek(ms) { api('quillimar_seek', ms); state.lastSeek = ms; refresh(); }
  $('play').addEventListener('click', () => { api('quillimar_key', 112); refresh(); });
  $('mute').addEventListener('click', () => { api('quillimar_key', 109); refresh(); });
  $('volume').addEventListener('input', () => { api('quillimar_volume', Number($('volume').value)); refresh(); });
  $('link').addEventListener('click', () => {
    const url = new URL(location.href);
    url.search = '';
    url.searchParams.set('t', (Math.floor((api('quillimar_show_ms') || 0) / 100) / 10).toFixed(1));
    state.lastLink = url.toString();
    const done = () => { $('link').textContent = 'copied'; setTimeout(() => { $('link').textContent = 'link'; }, 1500); };
    if (navigator.clipboard && navigator.clipboard.writeText) navigator.clipboard.writeText(state.lastLink).then(done, () => prompt('Link to this moment', state.lastLink));
    else prompt('Link to this moment', state.lastLink);
  });
  // Play and pause, the time, the volume: read from the show a few times a second.
  function refresh() {
    if (!state.started || state.exited) return;
    const ms = Math.min(api('quillimar_show_ms') || 0, kLengthMs);
    const paused = api('quillimar_paused') === 1, volume = api('quillimar_volume_now');
    state.showMs = ms;
    state.paused = paused;
    $('time').textContent = timeText(ms) + ' / ' + timeText(kLengthMs);
    $('played').style.width = (100 * ms / kLengthMs) + '%';
    $('play').textContent = paused ? '\u25B6' : '\u275A\u275A';
    $('play').title = paused ? 'Play (P)' : 'Pause (P)';
    if (volume !== undefined) {
      const muted = volume < 0;
      $('mute').textContent = muted ? 'unmute' : 'mute';
      if (document.activeElement !== $('volume')) $('volume').value = muted ? -1 - volume : volume;
    }
  }
  setInterval(refresh, 250);
  window.addEventListener('mousemove', showControls);
  $('again').addEventListener('click', () => {
    const url = new URL(location.href);
    url.searchParams.set('autostart', '');
    location.href = url.toString();
  });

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
    showControls();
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
  // whole: the bytes are compared when that file is closed, or when a file is renamed to a
  // frame's name, and the check is kept under the frame's own name.
  state.canvasChecks = [];
  function watchFrameFiles() {
    const FS = Module.FS, close = FS.close, rename = FS.rename;
    let comparing = false;  // reading the frame file closes it too
    const written = (path) => {
      const m = !comparing && path && /^(.*\/)?\.?(frame-\d+\.tga)(\.tmp-[0-9-]+)?$/.exec(path);
      if (!m) return;
      comparing = true;
      try {
        const check = compareCanvas(path);
        check.path = (m[1] || '') + m[2];
        state.canvasChecks.push(check);
      } finally {
        comparing = false;
      }
    };
    FS.close = function (stream) {
      const path = stream && stream.path;
      const result = close.apply(this, arguments);
      written(path);
      return result;
    };
    FS.rename = function (from, to) {
      const result = rename.apply(this, arguments);
      written(typeof to === 'string' && !to.startsWith('/') ? FS.cwd().replace(/\/$/, '') + '/' + to : to);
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
    preRun: [() => { for (const d of ['/timeline', '/sound']) try { Module.FS.mkdir(d); } catch (e) { /* there already */ } }],
    onAbort(what) { loadFailed(String(what)); },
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
