// The ways the page draws the picture into its canvas, chosen once at start:
// on a graphics processor of its own, a WebGL2 shader that looks up the
// palette and scales sharp-bilinear as the window's scaler does; elsewhere
// the canvas 2D drawing that costs the processor least. Each is handed only
// what changed (see web/canvas_output.cpp), drawn into a backing store that
// the compositor enlarges to the 4:3 area by whole pixels where it is
// smaller. The canvas covers the area's device pixels exactly: an edge
// between two device pixels would blend a column into the bar.
var screenDrawing = (function () {
  'use strict';

  // ?draw= values and the number the output knows each drawing's input by:
  // nothing, palette entries, or pixels of the backing store.
  var inputs = {none: 0, webgl: 1, scaled: 2};
  var names = ['auto'].concat(Object.keys(inputs));
  // The 2D drawing: of the exact ones measured (bench/web_drawing.js), the
  // one that costs least.
  var cheapest2d = 'scaled';

  function fillBlack(context, canvas) {
    context.fillStyle = '#000';
    context.fillRect(0, 0, canvas.width, canvas.height);
  }

  // A backing store of the given size; setting a canvas's size clears it,
  // so it is set only when it changes.
  function sizeBackingStore(canvas, size) {
    if (canvas.width !== size.width) canvas.width = size.width;
    if (canvas.height !== size.height) canvas.height = size.height;
  }

  // The picture scaled in WebAssembly to the backing store (width x
  // height), of which only the pixels of a changed box come, to be put
  // into the canvas.
  function scaledDrawing(canvas) {
    var context = canvas.getContext('2d', {alpha: false});
    return {
      clear: function () { fillBlack(context, canvas); },
      showPixels: function (picture) {
        sizeBackingStore(canvas, picture);
        var box = picture.box;
        context.putImageData(new ImageData(picture.rgba, box.width, box.height), box.x, box.y);
      },
    };
  }

  // The window scaler's arithmetic per output pixel: along each axis, the
  // sample of the output pixel in the upscaled picture as an exact
  // fraction, the source pixel it falls in and the 8-bit weight of the next
  // one, blended only across the edge of two source pixels; columns are
  // blended first, then rows, each rounded to 8 bits as the scaler does.
  var vertexShader = [
    '#version 300 es',
    'void main() {',
    '  vec2 corner = vec2(gl_VertexID == 1 ? 3.0 : -1.0, gl_VertexID == 2 ? 3.0 : -1.0);',
    '  gl_Position = vec4(corner, 0.0, 1.0);',
    '}',
  ].join('\n');
  var fragmentShader = [
    '#version 300 es',
    'precision highp float;',
    'precision highp int;',
    'precision highp usampler2D;',
    'uniform usampler2D entries;',
    'uniform sampler2D palette;',
    'uniform ivec2 source;',
    'uniform ivec2 area;',
    'uniform ivec2 factor;',
    'out vec4 colour;',
    'ivec2 tap(int i, int size, int areaSize, int multiple) {',
    '  int upscaled = size * multiple;',
    '  int numerator = (2 * i + 1) * upscaled - areaSize;',
    '  int denominator = 2 * areaSize;',
    '  int whole = numerator <= 0 ? 0 : numerator / denominator;',
    '  int remainder = numerator <= 0 ? 0 : numerator - whole * denominator;',
    '  if (whole >= upscaled - 1) { whole = upscaled - 1; remainder = 0; }',
    '  int first = whole / multiple;',
    '  int weight = (remainder * 256 + areaSize) / denominator;',
    '  bool blended = remainder != 0 && (whole + 1) / multiple != first;',
    '  if (!blended || weight == 0) return ivec2(first, 0);',
    '  if (weight == 256) return ivec2(first + 1, 0);',
    '  return ivec2(first, weight);',
    '}',
    'vec3 entryColour(int x, int y) {',
    '  uint entry = texelFetch(entries, ivec2(x, y), 0).r;',
    '  return floor(texelFetch(palette, ivec2(int(entry), 0), 0).rgb * 255.0 + 0.5);',
    '}',
    'vec3 mix8(vec3 a, vec3 b, int weight) {',
    '  return floor((a * float(256 - weight) + b * float(weight) + 128.0) / 256.0);',
    '}',
    'vec3 row(int y, ivec2 column) {',
    '  vec3 left = entryColour(column.x, y);',
    '  return column.y == 0 ? left : mix8(left, entryColour(column.x + 1, y), column.y);',
    '}',
    'void main() {',
    '  ivec2 pixel = ivec2(gl_FragCoord.xy);',
    '  ivec2 column = tap(pixel.x, source.x, area.x, factor.x);',
    '  ivec2 line = tap(area.y - 1 - pixel.y, source.y, area.y, factor.y);',
    '  vec3 upper = row(line.x, column);',
    '  vec3 value = line.y == 0 ? upper : mix8(upper, row(line.x + 1, column), line.y);',
    '  colour = vec4(value / 255.0, 1.0);',
    '}',
  ].join('\n');

  function compile(gl, type, text) {
    var shader = gl.createShader(type);
    gl.shaderSource(shader, text);
    gl.compileShader(shader);
    if (!gl.getShaderParameter(shader, gl.COMPILE_STATUS)) throw new Error(gl.getShaderInfoLog(shader));
    return shader;
  }

  function texture(gl, unit) {
    var made = gl.createTexture();
    gl.activeTexture(gl.TEXTURE0 + unit);
    gl.bindTexture(gl.TEXTURE_2D, made);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MIN_FILTER, gl.NEAREST);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MAG_FILTER, gl.NEAREST);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_S, gl.CLAMP_TO_EDGE);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_T, gl.CLAMP_TO_EDGE);
    return made;
  }

  // The entries and the palette as textures, uploaded when they change;
  // the look-up and the scaling in the shader at every present.
  function webglDrawing(canvas, gl) {
    var program = gl.createProgram();
    gl.attachShader(program, compile(gl, gl.VERTEX_SHADER, vertexShader));
    gl.attachShader(program, compile(gl, gl.FRAGMENT_SHADER, fragmentShader));
    gl.linkProgram(program);
    if (!gl.getProgramParameter(program, gl.LINK_STATUS)) throw new Error(gl.getProgramInfoLog(program));
    gl.useProgram(program);
    var uniform = function (name) { return gl.getUniformLocation(program, name); };
    var entriesTexture = texture(gl, 0);
    var paletteTexture = texture(gl, 1);
    gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA8, 256, 1, 0, gl.RGBA, gl.UNSIGNED_BYTE, null);
    gl.uniform1i(uniform('entries'), 0);
    gl.uniform1i(uniform('palette'), 1);
    gl.bindVertexArray(gl.createVertexArray());
    gl.pixelStorei(gl.UNPACK_ALIGNMENT, 1);
    var entriesSize = {width: 0, height: 0};

    function clear() {
      gl.viewport(0, 0, canvas.width, canvas.height);
      gl.clearColor(0, 0, 0, 1);
      gl.clear(gl.COLOR_BUFFER_BIT);
    }

    return {
      clear: clear,
      showEntries: function (picture) {
        gl.activeTexture(gl.TEXTURE0);
        gl.bindTexture(gl.TEXTURE_2D, entriesTexture);
        if (entriesSize.width !== picture.width || entriesSize.height !== picture.height) {
          entriesSize = {width: picture.width, height: picture.height};
          gl.texImage2D(gl.TEXTURE_2D, 0, gl.R8UI, picture.width, picture.height, 0, gl.RED_INTEGER,
                        gl.UNSIGNED_BYTE, null);
        }
        var box = picture.box;
        if (box.width > 0 && box.height > 0) {
          gl.pixelStorei(gl.UNPACK_ROW_LENGTH, picture.width);
          gl.texSubImage2D(gl.TEXTURE_2D, 0, box.x, box.y, box.width, box.height, gl.RED_INTEGER, gl.UNSIGNED_BYTE,
                           picture.entries, box.y * picture.width + box.x);
          gl.pixelStorei(gl.UNPACK_ROW_LENGTH, 0);
        }
        if (picture.palette) {
          gl.activeTexture(gl.TEXTURE1);
          gl.bindTexture(gl.TEXTURE_2D, paletteTexture);
          gl.texSubImage2D(gl.TEXTURE_2D, 0, 0, 0, 256, 1, gl.RGBA, gl.UNSIGNED_BYTE, picture.palette);
        }
        var target = picture.target;
        sizeBackingStore(canvas, target);
        gl.viewport(0, 0, target.width, target.height);
        gl.uniform2i(uniform('source'), picture.width, picture.height);
        gl.uniform2i(uniform('area'), target.width, target.height);
        gl.uniform2i(uniform('factor'), picture.upscale.width / picture.width, picture.upscale.height / picture.height);
        gl.drawArrays(gl.TRIANGLES, 0, 3);
      },
    };
  }

  // The renderer's name as the browser has it: the unmasked one where the
  // browser gives it, else the one it reports.
  function rendererOf(gl) {
    var info = gl.getExtension('WEBGL_debug_renderer_info');
    return String(gl.getParameter(info ? info.UNMASKED_RENDERER_WEBGL : gl.RENDERER));
  }

  var softwareRenderer = /swiftshader|llvmpipe|softpipe|lavapipe|swrast|software|basic render/i;

  // Whether WebGL2 runs on a graphics processor, asked of a canvas of its
  // own: a canvas that has had one kind of context cannot have another.
  function hardwareWebGl() {
    var gl = document.createElement('canvas').getContext('webgl2', {failIfMajorPerformanceCaveat: true});
    if (!gl) return {hardware: false, renderer: 'none'};
    var renderer = rendererOf(gl);
    var lose = gl.getExtension('WEBGL_lose_context');
    if (lose) lose.loseContext();
    return {hardware: !softwareRenderer.test(renderer), renderer: renderer};
  }

  var webglAttributes = {alpha: false, antialias: false, depth: false, stencil: false, premultipliedAlpha: false,
                         preserveDrawingBuffer: false};

  // A canvas like the given one that has had no context: a canvas that has
  // had a WebGL context cannot have a 2D one.
  function freshCanvas(canvas) { return canvas.cloneNode(false); }

  // The drawing for ?draw=requested on the page's canvas: {canvas, name,
  // input, renderer, refused, clear, showEntries, showPixels, fit}. A forced
  // WebGL2 that the browser refuses falls back to the 2D drawing, and
  // `refused` says why. A WebGL2 context that the browser takes away gives
  // way to the 2D drawing on a fresh canvas at once, and comes back when
  // the browser restores it; `changed` is called after each such switch,
  // whose next present draws the whole picture.
  function start(canvas, requested, changed) {
    var name = requested;
    var renderer = '';
    var refused = '';
    if (name === 'auto') {
      var probe = hardwareWebGl();
      renderer = probe.renderer;
      name = probe.hardware ? 'webgl' : cheapest2d;
    }
    var current = null;
    var shown = canvas;
    var area = null;
    var viewport = null;
    var placement = '';

    var presenter = {
      canvas: canvas,
      clear: function () {
        showCanvas();
        current.clear();
      },
      showEntries: function (picture) {
        showCanvas();
        current.showEntries(picture);
        place(picture.area, picture.target);
      },
      showPixels: function (picture) {
        showCanvas();
        current.showPixels(picture);
        place(picture.area, picture);
      },
      // The page's device pixels a CSS pixel and its box in device pixels:
      // {ratio, device: {width, height}}, at each animation frame, so that a
      // change of pixel ratio alone moves the canvas.
      fit: function (size) {
        viewport = size;
        if (area) place(area, {width: shown.width, height: shown.height});
      },
    };

    // A drawing switched to draws on its canvas from its first present on,
    // so that the page never shows a canvas that holds nothing yet.
    function showCanvas() {
      if (shown === presenter.canvas) return;
      shown.replaceWith(presenter.canvas);
      shown = presenter.canvas;
      placement = '';
    }

    function use(drawingName, drawing, on) {
      current = drawing;
      presenter.canvas = on;
      presenter.name = drawingName;
      presenter.input = inputs[drawingName];
    }

    // The canvas on the area's device pixels, given in CSS pixels; enlarged
    // sharp where the area is a whole multiple of the backing store.
    function place(where, backing) {
      area = where;
      if (!viewport || area.width === 0 || area.height === 0) return;
      var css = 1 / viewport.ratio;
      var whole = area.width % backing.width === 0 && area.height % backing.height === 0;
      var wanted = [area.x, area.y, area.width, area.height, css, whole].join();
      if (wanted === placement) return;
      placement = wanted;
      // Moved by a transform: some browsers round a position in CSS pixels
      // to whole ones, which at a ratio of 2 may be a device pixel off.
      var style = shown.style;
      style.transform = 'translate(' + area.x * css + 'px, ' + area.y * css + 'px)';
      style.width = area.width * css + 'px';
      style.height = area.height * css + 'px';
      style.imageRendering = whole ? 'pixelated' : 'auto';
    }

    function watchContext(glCanvas, gl) {
      glCanvas.addEventListener('webglcontextlost', function (event) {
        // Else the browser never restores the context.
        event.preventDefault();
        if (presenter.canvas !== glCanvas) return;
        var fresh = freshCanvas(glCanvas);
        use(cheapest2d, scaledDrawing(fresh), fresh);
        changed();
      });
      glCanvas.addEventListener('webglcontextrestored', function () {
        var drawing;
        try {
          drawing = webglDrawing(glCanvas, gl);
        } catch (error) {
          // The 2D drawing goes on.
          return;
        }
        use('webgl', drawing, glCanvas);
        changed();
      });
    }

    if (name === 'webgl') {
      var gl = canvas.getContext('webgl2', webglAttributes);
      try {
        if (!gl) throw new Error('this browser gives the page no WebGL2');
        renderer = rendererOf(gl);
        use('webgl', webglDrawing(canvas, gl), canvas);
        watchContext(canvas, gl);
      } catch (error) {
        refused = String(error.message || error);
        name = cheapest2d;
        if (gl) canvas = freshCanvas(canvas);
      }
    }
    if (name === 'none') use('none', {clear: function () {}}, canvas);
    if (name === cheapest2d) use(cheapest2d, scaledDrawing(canvas), canvas);
    showCanvas();
    presenter.renderer = renderer;
    presenter.refused = refused;
    return presenter;
  }

  return {names: names, start: start};
})();
