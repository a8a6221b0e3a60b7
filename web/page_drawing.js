// The ways the page draws the picture into its canvas, chosen once at start:
// on a graphics processor of its own, a WebGL2 shader that looks up the
// palette and scales sharp-bilinear as the window's scaler does; elsewhere
// the canvas 2D drawing that costs the processor least. Each is handed only
// what changed (see web/canvas_output.cpp).
var screenDrawing = (function () {
  'use strict';

  // ?draw= values and the number the output knows each drawing's input by:
  // nothing, palette entries, or pixels of the 4:3 area.
  var inputs = {none: 0, webgl: 1, scaled: 2};
  var names = ['auto'].concat(Object.keys(inputs));
  // The 2D drawing: of the exact ones measured (bench/web_drawing.js), the
  // one that costs least.
  var cheapest2d = 'scaled';

  function fillBlack(context, canvas) {
    context.fillStyle = '#000';
    context.fillRect(0, 0, canvas.width, canvas.height);
  }

  // The picture scaled in WebAssembly to the 4:3 area, of which only the
  // changed box is put into the canvas. Where the area is a whole multiple
  // of the picture, the picture comes at its own size and is enlarged by
  // whole pixels, which is what the scaler would do.
  function scaledDrawing(canvas) {
    var context = canvas.getContext('2d', {alpha: false});
    var own = document.createElement('canvas');
    var ownContext = own.getContext('2d', {alpha: false});
    return {
      clear: function () { fillBlack(context, canvas); },
      showPixels: function (picture) {
        var box = picture.box, area = picture.area;
        var pixels = new ImageData(picture.rgba, picture.width, picture.height);
        if (picture.width === area.width && picture.height === area.height) {
          context.putImageData(pixels, area.x, area.y, box.x, box.y, box.width, box.height);
          return;
        }
        if (own.width !== picture.width || own.height !== picture.height) {
          own.width = picture.width;
          own.height = picture.height;
        }
        ownContext.putImageData(pixels, 0, 0, box.x, box.y, box.width, box.height);
        var across = area.width / picture.width, down = area.height / picture.height;
        context.imageSmoothingEnabled = false;
        context.drawImage(own, box.x, box.y, box.width, box.height, area.x + box.x * across, area.y + box.y * down,
                          box.width * across, box.height * down);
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
    'uniform ivec2 origin;',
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
    '  ivec2 pixel = ivec2(gl_FragCoord.xy) - origin;',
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
        var area = picture.area;
        var origin = {x: area.x, y: canvas.height - area.y - area.height};
        clear();
        gl.viewport(origin.x, origin.y, area.width, area.height);
        gl.uniform2i(uniform('source'), picture.width, picture.height);
        gl.uniform2i(uniform('area'), area.width, area.height);
        gl.uniform2i(uniform('factor'), picture.upscale.width / picture.width, picture.upscale.height / picture.height);
        gl.uniform2i(uniform('origin'), origin.x, origin.y);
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

  // The drawing for ?draw=requested: {canvas, name, input, renderer, clear,
  // and showEntries or showPixels}. A forced WebGL2 that the browser refuses
  // falls back to the 2D drawing, on a new canvas in the old one's place,
  // and `refused` says why.
  function choose(canvas, requested) {
    var name = requested;
    var renderer = '';
    var refused = '';
    if (name === 'auto') {
      var probe = hardwareWebGl();
      renderer = probe.renderer;
      name = probe.hardware ? 'webgl' : cheapest2d;
    }
    var drawing = null;
    if (name === 'webgl') {
      var gl = canvas.getContext('webgl2', {alpha: false, antialias: false, depth: false, stencil: false,
                                            premultipliedAlpha: false, preserveDrawingBuffer: false});
      try {
        if (!gl) throw new Error('this browser gives the page no WebGL2');
        renderer = rendererOf(gl);
        drawing = webglDrawing(canvas, gl);
      } catch (error) {
        refused = String(error.message || error);
        name = cheapest2d;
        // A canvas that has had a WebGL context cannot have a 2D one.
        if (gl) {
          var fresh = canvas.cloneNode(false);
          canvas.replaceWith(fresh);
          canvas = fresh;
        }
      }
    }
    if (name === 'none') drawing = {clear: function () {}};
    if (name === 'scaled') drawing = scaledDrawing(canvas);
    drawing.canvas = canvas;
    drawing.name = name;
    drawing.input = inputs[name];
    drawing.renderer = renderer;
    drawing.refused = refused;
    return drawing;
  }

  return {names: names, choose: choose};
})();
