// The index's pictures drawn as the pages and the window draw theirs: each
// picture scaled sharp-bilinear (a whole-multiple nearest-neighbour upscale,
// then linear filtering) to the device pixels of its 4:3 box. A browser
// smooths a picture scaled by style from end to end, and its own linear
// filter weighs too coarsely, so the scaling is worked out here with the
// window scaler's sample points and 8-bit weights.
(function () {
  'use strict';

  // For each output pixel along an axis, the source pixel and the weight
  // out of 256 of the one after it: the linear filter's sample in the
  // upscaled picture, (i + 1/2) * upscaled / area - 1/2, kept exact as a
  // fraction of 2 * area. Within one source pixel's block there is nothing
  // to blend.
  function taps(source, area) {
    var factor = Math.max(1, Math.floor(area / source));
    var upscaled = source * factor;
    var denominator = 2 * area;
    var result = [];
    for (var i = 0; i < area; ++i) {
      var numerator = (2 * i + 1) * upscaled - area;
      var whole = numerator <= 0 ? 0 : Math.floor(numerator / denominator);
      var remainder = numerator <= 0 ? 0 : numerator % denominator;
      if (whole >= upscaled - 1) {
        whole = upscaled - 1;
        remainder = 0;
      }
      var first = Math.floor(whole / factor);
      var weight = Math.floor((remainder * 256 + area) / denominator);
      if (remainder === 0 || Math.floor((whole + 1) / factor) === first || weight === 0) {
        result.push({first: first, weight: 0});
      } else if (weight === 256) {
        result.push({first: first + 1, weight: 0});
      } else {
        result.push({first: first, weight: weight});
      }
    }
    return result;
  }

  function blend(a, b, weight) { return (a * (256 - weight) + b * weight + 128) >> 8; }

  // RGBA pixels of width x height scaled into an ImageData of the target
  // size: along each row first, then between the rows so made.
  function scale(pixels, width, height, target) {
    var columns = taps(width, target.width);
    var rows = taps(height, target.height);
    var out = target.data;
    var rowAt = function (y) {
      var line = new Uint8ClampedArray(target.width * 4);
      for (var u = 0; u < target.width; ++u) {
        var left = (y * width + columns[u].first) * 4;
        var right = (y * width + Math.min(columns[u].first + 1, width - 1)) * 4;
        for (var c = 0; c < 4; ++c) line[u * 4 + c] = blend(pixels[left + c], pixels[right + c], columns[u].weight);
      }
      return line;
    };
    for (var v = 0; v < target.height; ++v) {
      var upper = rowAt(rows[v].first);
      var lower = rows[v].weight === 0 ? upper : rowAt(Math.min(rows[v].first + 1, height - 1));
      for (var i = 0; i < upper.length; ++i) out[v * upper.length + i] = blend(upper[i], lower[i], rows[v].weight);
    }
  }

  // A canvas's box in device pixels as the browser lays them out, where it
  // says so (rounding the CSS size times the ratio may be one off), else
  // worked out. A browser that emulates a pixel ratio (its developer tools)
  // reports the box at its real one: a size that disagrees with the ratio
  // is not taken.
  function devicePixels(thumbnail) {
    var ratio = window.devicePixelRatio || 1;
    // Not clientWidth, which is rounded to whole CSS pixels.
    var box = thumbnail.canvas.getBoundingClientRect();
    var css = {width: box.width, height: box.height};
    var device = thumbnail.device;
    if (device && Math.abs(device.width - css.width * ratio) < 1 && Math.abs(device.height - css.height * ratio) < 1) {
      return device;
    }
    return {width: Math.max(1, Math.round(css.width * ratio)), height: Math.max(1, Math.round(css.height * ratio))};
  }

  function drawScaled(canvas, image, size) {
    var width = size.width;
    var height = size.height;
    if (canvas.dataset.drawn === width + 'x' + height) return;
    var source = document.createElement('canvas');
    source.width = image.naturalWidth;
    source.height = image.naturalHeight;
    var sourceContext = source.getContext('2d');
    sourceContext.drawImage(image, 0, 0);
    var pixels = sourceContext.getImageData(0, 0, source.width, source.height).data;
    canvas.width = width;
    canvas.height = height;
    var context = canvas.getContext('2d');
    var scaled = context.createImageData(width, height);
    scale(pixels, source.width, source.height, scaled);
    context.putImageData(scaled, 0, 0);
    canvas.dataset.drawn = width + 'x' + height;
  }

  // A canvas in place of each picture (its data-drawn attribute the size
  // last drawn), drawn again when its size in device pixels changes, as
  // resizing and zooming the window and moving it to another screen do; a
  // browser without scripts shows the pictures themselves.
  var thumbnails = Array.prototype.map.call(document.querySelectorAll('img.thumbnail'), function (image) {
    var canvas = document.createElement('canvas');
    canvas.className = 'thumbnail';
    canvas.setAttribute('role', 'img');
    canvas.setAttribute('aria-label', image.alt);
    image.replaceWith(canvas);
    return {canvas: canvas, image: image, device: null};
  });

  // An index opened as a file may not read its pictures' pixels: those
  // pictures are then shown as they are.
  function drawAll() {
    thumbnails.forEach(function (thumbnail) {
      if (!thumbnail.canvas.isConnected || !thumbnail.image.complete || thumbnail.image.naturalWidth === 0) return;
      try {
        drawScaled(thumbnail.canvas, thumbnail.image, devicePixels(thumbnail));
      } catch (error) {
        thumbnail.canvas.replaceWith(thumbnail.image);
      }
    });
  }

  var observer = new ResizeObserver(function (entries) {
    entries.forEach(function (entry) {
      var device = entry.devicePixelContentBoxSize && entry.devicePixelContentBoxSize[0];
      thumbnails.forEach(function (thumbnail) {
        if (thumbnail.canvas !== entry.target) return;
        thumbnail.device = device ? {width: device.inlineSize, height: device.blockSize} : null;
      });
    });
    drawAll();
  });
  // A browser that observes no device pixels, or emulates a pixel ratio,
  // tells of a change of ratio alone here.
  function watchPixelRatio() {
    var query = window.matchMedia('(resolution: ' + (window.devicePixelRatio || 1) + 'dppx)');
    query.addEventListener('change', function () {
      drawAll();
      watchPixelRatio();
    }, {once: true});
  }

  thumbnails.forEach(function (thumbnail) {
    thumbnail.image.addEventListener('load', drawAll);
    try {
      observer.observe(thumbnail.canvas, {box: 'device-pixel-content-box'});
    } catch (error) {
      observer.observe(thumbnail.canvas);
    }
  });
  window.addEventListener('resize', drawAll);
  watchPixelRatio();
  drawAll();

  // The site's files kept for use without a network, as the program pages
  // keep them.
  if ('serviceWorker' in navigator && window.location.protocol !== 'file:') {
    navigator.serviceWorker.register('service-worker.js').catch(function () {});
  }
})();
