// The floor of what the pages' drawing can cost: the canvas a page would
// have (the 4:3 area of the page on whole device pixels, a backing store
// of the area's size), whose picture changes at every animation frame by
// the cheapest means a page has: two pictures made beforehand, put in turn
// (drawing one from a canvas of its own costs no less).
// window.startFloor(boxes) starts it: with no boxes the whole picture
// changes, else boxes[i % boxes.length] ({x, y, width, height} in the
// area's pixels, empty for none) alone at the i-th frame, as a recorded
// run of a program's changed boxes. window.floorFrames counts the frames.
(function () {
  'use strict';

  var canvas = document.getElementById('screen');
  var context = canvas.getContext('2d', {alpha: false});
  window.floorFrames = 0;

  function area() {
    var ratio = window.devicePixelRatio || 1;
    var width = Math.round(document.documentElement.clientWidth * ratio);
    var height = Math.round(document.documentElement.clientHeight * ratio);
    var areaHeight = Math.min(height, Math.floor((width * 3) / 4));
    var areaWidth = Math.min(width, Math.floor((areaHeight * 4) / 3));
    return {x: Math.floor((width - areaWidth) / 2), y: Math.floor((height - areaHeight) / 2), width: areaWidth,
            height: areaHeight, ratio: ratio};
  }

  // Two pictures that differ in every pixel.
  function pictures(width, height) {
    return [0, 1].map(function (which) {
      var image = new ImageData(width, height);
      var words = new Uint32Array(image.data.buffer);
      for (var y = 0; y < height; ++y) {
        for (var x = 0; x < width; ++x) words[y * width + x] = 0xFF000000 | ((x ^ y) + which * 128) * 0x010203;
      }
      return image;
    });
  }

  window.startFloor = function (boxes) {
    var where = area();
    canvas.width = where.width;
    canvas.height = where.height;
    canvas.style.transform = 'translate(' + where.x / where.ratio + 'px, ' + where.y / where.ratio + 'px)';
    canvas.style.width = where.width / where.ratio + 'px';
    canvas.style.height = where.height / where.ratio + 'px';
    var made = pictures(where.width, where.height);
    function frame() {
      var picture = made[window.floorFrames % 2];
      var box = boxes ? boxes[window.floorFrames % boxes.length] : {x: 0, y: 0, width: where.width, height: where.height};
      if (box.width > 0 && box.height > 0) context.putImageData(picture, 0, 0, box.x, box.y, box.width, box.height);
      ++window.floorFrames;
      window.requestAnimationFrame(frame);
    }
    window.requestAnimationFrame(frame);
  };
})();
