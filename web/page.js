// The page side of a program: the query settings, the canvas, the picture
// and status for outside tests, the controls (full screen, saving the
// picture), touch, the failures said, the site kept for offline use. Runs
// before the program starts.
var screenPage = (function () {
  'use strict';

  // ?frames=N and ?pace=none stand for SCREEN_FRAMES and SCREEN_PACE.
  var query = new URLSearchParams(window.location.search);
  var environment = {};
  if (query.has('frames')) environment.SCREEN_FRAMES = query.get('frames');
  if (query.has('pace')) environment.SCREEN_PACE = query.get('pace');

  // ?draw= chooses how the picture is drawn; auto (the default) takes the
  // cheapest for this browser and none draws nothing, to measure the rest.
  var drawRequest = query.has('draw') ? query.get('draw') : 'auto';
  var message = document.getElementById('message');
  var badDraw = screenDrawing.names.indexOf(drawRequest) < 0;
  var drawing = screenDrawing.start(document.getElementById('screen'), badDraw ? 'auto' : drawRequest, drawingChanged);
  var stage = document.getElementById('stage');
  var kept = {width: 0, height: 0, pixels: new Uint8Array(0), palette: new Uint8Array(0)};
  var running = true;
  // Set once the runtime has stopped on a failure: nothing may call into it.
  var failed = false;
  var startedMs = 0;
  var errors = [];

  // The page's box in device pixels as the browser lays them out, where it
  // says so (rounding the CSS size times the ratio may be one off), else
  // worked out. A browser that emulates a pixel ratio (its developer tools)
  // reports the box at its real one: a size that disagrees with the ratio
  // is not taken.
  var observed = null;
  function viewport() {
    var ratio = window.devicePixelRatio || 1;
    // Not clientWidth, which is rounded to whole CSS pixels.
    var css = observed ? observed.css : stage.getBoundingClientRect();
    var device = {width: Math.round(css.width * ratio), height: Math.round(css.height * ratio)};
    if (observed && observed.device && Math.abs(observed.device.width - css.width * ratio) < 1 &&
        Math.abs(observed.device.height - css.height * ratio) < 1) {
      device = observed.device;
    }
    return {ratio: ratio, device: device};
  }
  function observeViewport() {
    var observer = new ResizeObserver(function (entries) {
      var entry = entries[entries.length - 1];
      var device = entry.devicePixelContentBoxSize && entry.devicePixelContentBoxSize[0];
      var css = entry.contentBoxSize && entry.contentBoxSize[0];
      observed = css ? {css: {width: css.inlineSize, height: css.blockSize},
                        device: device ? {width: device.inlineSize, height: device.blockSize} : null} : null;
      askForAnimationFrame();
    });
    try {
      observer.observe(stage, {box: 'device-pixel-content-box'});
    } catch (error) {
      observer.observe(stage);
    }
  }
  function watchPixelRatio() {
    var query = window.matchMedia('(resolution: ' + (window.devicePixelRatio || 1) + 'dppx)');
    query.addEventListener('change', function () {
      askForAnimationFrame();
      watchPixelRatio();
    }, {once: true});
  }

  function clearPicture() { drawing.clear(); }

  function drawingChanged() {
    window.screenDrawing = {name: drawing.name, renderer: drawing.renderer, refused: drawing.refused};
    askForAnimationFrame();
  }

  // An animation frame is asked for when the program has something new to
  // show and when the window changes size, at most one at a time.
  var framePending = false;
  function animationFrame() {
    framePending = false;
    if (!running) return;
    var size = viewport();
    if (size.device.width < 1 || size.device.height < 1) return;
    drawing.fit(size);
    if (Module.calledRun) Module._web_animation_frame(size.device.width, size.device.height, drawing.input);
  }
  function askForAnimationFrame() {
    if (framePending || drawing.name === 'none') return;
    framePending = true;
    window.requestAnimationFrame(animationFrame);
  }

  // Full screen is landscape where the browser lets a page choose (phones,
  // mostly); a refusal leaves the orientation as it is.
  function toggleFullScreen() {
    if (document.fullscreenElement) {
      document.exitFullscreen();
    } else if (stage.requestFullscreen) {
      stage.requestFullscreen().then(lockLandscape, function () {});
    }
  }
  function lockLandscape() {
    var orientation = window.screen.orientation;
    if (!orientation || typeof orientation.lock !== 'function') return;
    try {
      orientation.lock('landscape').catch(function () {});
    } catch (error) {
      // Some browsers refuse by throwing rather than by rejecting.
    }
  }

  function show(text) {
    message.textContent += text + '\n';
    message.hidden = false;
  }

  // The controls (the link back to the index, full screen, saving the
  // picture) show while the mouse moves over the page, and for good once the
  // run has ended and on a touch screen, which has no mouse to move and
  // whose touches on the picture are key presses (full screen shows the
  // canvas alone).
  var controls = document.getElementById('controls');
  var controlsTimer = 0;
  var touchScreen = navigator.maxTouchPoints > 0 || window.matchMedia('(any-pointer: coarse)').matches;
  function showControlsAWhile() {
    controls.hidden = false;
    clearTimeout(controlsTimer);
    if (running && !touchScreen) controlsTimer = setTimeout(function () { controls.hidden = true; }, 2000);
  }
  function showControls() {
    clearTimeout(controlsTimer);
    controls.hidden = false;
  }

  // The WebAssembly could not be loaded: a page opened as a file, which
  // some browsers do not let fetch the program, or a file missing on the
  // server.
  function loadFailed(reason) {
    if (Module.calledRun || !running) return;
    running = false;
    window.screenStatus = 'not loaded';
    show(window.location.protocol === 'file:'
             ? 'This browser does not let a page opened as a file load its program. Serve the folder ' +
                   'with a web server (./run web does) and open the page from there.'
             : 'The program could not be loaded: ' + reason);
    saveLink.hidden = true;
    showControls();
  }

  // The runtime stopped after the start (an abort, a trap, memory that could
  // not grow): the picture is gone, and the page says why.
  function runFailed(reason) {
    if (!running || failed) return;
    if (!Module.calledRun) {
      loadFailed(reason);
      return;
    }
    running = false;
    failed = true;
    clearPicture();
    window.screenStatus = 'failed: ' + reason;
    window.screenRunMs = performance.now() - startedMs;
    show('The program has failed: ' + reason + '. Reload the page to run it again.');
    saveLink.hidden = true;
    showControls();
  }
  function describe(error) {
    if (error instanceof Error) return error.message;
    return String(error);
  }
  function aborted(what) { runFailed(describe(what)); }

  // The program's WebAssembly, beside its script, fetched and started with
  // every failure reported: the generated loader leaves a refused fetch
  // unanswered, and the page would stay black.
  var wasmUrl = document.currentScript.src.replace(/\.js$/, '.wasm');
  function instantiateWasm(imports, receiveInstance) {
    fetch(wasmUrl, {credentials: 'same-origin'})
        .then(function (response) {
          if (!response.ok) throw new Error(wasmUrl + ': ' + response.status + ' ' + response.statusText);
          return response.arrayBuffer();
        })
        .then(function (bytes) { return WebAssembly.instantiate(bytes, imports); })
        .then(function (result) { receiveInstance(result.instance, result.module); }, loadFailed);
    return {};
  }

  // The physical key and the typed character go to the program; Alt+Enter
  // is the page's own, as in the window. AltGr is its own modifier: some
  // systems report it as Ctrl and Alt too.
  var encoder = new TextEncoder();
  // Whether the key reached the program.
  function pressKey(codeName, keyName, modifiers) {
    if (!running || !Module.calledRun) return false;
    var code = encoder.encode(codeName);
    var key = encoder.encode(keyName);
    var buffer = Module._web_key_buffer();
    if (code.length + key.length > 128) return false;
    HEAPU8.set(code, buffer);
    HEAPU8.set(key, buffer + code.length);
    return Module._web_key_down(code.length, key.length, modifiers) !== 0;
  }
  function keyDown(event) {
    if (event.code === 'Enter' && event.altKey && !event.ctrlKey && !event.shiftKey) {
      event.preventDefault();
      if (!event.repeat) toggleFullScreen();
      return;
    }
    var altGr = event.getModifierState('AltGraph');
    var modifiers = (event.shiftKey ? 1 : 0) | (event.ctrlKey && !altGr ? 2 : 0) | (event.altKey && !altGr ? 4 : 0) |
                    (altGr ? 8 : 0) | (event.getModifierState('NumLock') ? 16 : 0);
    if (pressKey(event.code, event.key, modifiers)) event.preventDefault();
  }
  // A touch of the picture is a press of the space bar, the key a program's
  // message names; the browser then makes no mouse events of it, so no
  // double tap goes full screen.
  function touchStart(event) {
    event.preventDefault();
    pressKey('Space', ' ', 0);
  }

  // The picture as it stands, or as the run left it, saved as the PNG file
  // that SCREEN_SHOT writes: the link is given the file as it is clicked.
  var saveLink = document.getElementById('save');
  var programName = wasmUrl.replace(/^.*\//, '').replace(/\.wasm$/, '');
  var savedUrl = '';
  function savePicture(event) {
    var bytes = savedPng();
    if (!bytes) {
      event.preventDefault();
      return;
    }
    if (savedUrl) URL.revokeObjectURL(savedUrl);
    savedUrl = URL.createObjectURL(new Blob([bytes], {type: 'image/png'}));
    saveLink.href = savedUrl;
    saveLink.download = programName + '-' + window.screenFrameCount() + '.png';
  }
  // The PNG file's bytes; null before the start, after a failure and in
  // text mode.
  function savedPng() {
    if (!Module.calledRun || failed) return null;
    var length = Module._web_save_png();
    if (length === 0) return null;
    var start = Module._web_saved_png();
    return HEAPU8.slice(start, start + length);
  }

  window.addEventListener('keydown', keyDown);
  window.addEventListener('mousemove', showControlsAWhile);
  stage.addEventListener('dblclick', toggleFullScreen);
  stage.addEventListener('touchstart', touchStart, {passive: false});
  // The keys go on to the program, not to the control.
  document.getElementById('full-screen').addEventListener('click', function () {
    toggleFullScreen();
    drawing.canvas.focus();
  });
  saveLink.addEventListener('click', savePicture);
  // An error that reaches the page after the start stopped the program
  // where it was: a trap in a resumed wait, say.
  window.addEventListener('error', function (event) { runFailed(event.error ? describe(event.error) : event.message); });
  window.addEventListener('unhandledrejection', function (event) { runFailed(describe(event.reason)); });
  if (touchScreen) showControls();
  if ('serviceWorker' in navigator && window.location.protocol !== 'file:') {
    navigator.serviceWorker.register('service-worker.js').catch(function () {});
  }
  window.addEventListener('resize', askForAnimationFrame);
  observeViewport();
  watchPixelRatio();
  if (badDraw) show('?draw=' + drawRequest + ' is none of ' + screenDrawing.names.join(', ') + '; drawing with ' +
                    drawing.name + '.');
  if (drawing.refused) show('?draw=' + drawRequest + ': ' + drawing.refused + '; drawing with ' + drawing.name + '.');

  window.screenStatus = 'running';
  // How the page draws, and on what renderer where it asked for WebGL2.
  drawingChanged();
  // How long the run took, in milliseconds, once it has ended.
  window.screenRunMs = null;
  // The picture as a screenshot holds it: palette indices row by row and
  // 6-bit components, three an entry.
  window.screenPicture = function () {
    if (running && Module.calledRun) Module._web_keep_picture();
    return {width: kept.width, height: kept.height, pixels: kept.pixels.slice(), palette: kept.palette.slice()};
  };
  // The key polls so far: one per frame of the program.
  window.screenFrameCount = function () { return Module.calledRun ? Module._web_key_polls() : 0; };

  return {
    environment: environment,
    start: function () { startedMs = performance.now(); },
    drawing: drawing,
    askForAnimationFrame: askForAnimationFrame,
    clearPicture: clearPicture,
    toggleFullScreen: toggleFullScreen,
    keepPicture: function (width, height, pixels, palette) {
      kept = {width: width, height: height, pixels: pixels, palette: palette};
    },
    ended: function (status) {
      running = false;
      clearPicture();
      // Why a run failed, as a native one says it on standard error.
      if (status !== 0) errors.forEach(show);
      window.screenStatus = status;
      window.screenRunMs = performance.now() - startedMs;
      show('The program has ended' + (status === 0 ? '.' : ' with status ' + status + '.') +
           ' Reload the page to run it again.');
      showControls();
    },
    aborted: aborted,
    instantiateWasm: instantiateWasm,
    print: function (text) {
      console.log(text);
      if (text.trim() !== '') show(text.trim());
    },
    printError: function (text) {
      console.error(text);
      errors.push(text);
    },
  };
})();

Module.print = screenPage.print;
Module.printErr = screenPage.printError;
Module.onAbort = screenPage.aborted;
Module.instantiateWasm = screenPage.instantiateWasm;
Module.preRun = (Module.preRun || []).concat(function () {
  Object.keys(screenPage.environment).forEach(function (name) { ENV[name] = screenPage.environment[name]; });
  screenPage.start();
});
