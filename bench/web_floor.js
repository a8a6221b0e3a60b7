// The floor of what the pages' drawing can cost: the canvas a page would
// have (the 4:3 area of the page on whole device pixels, a backing store
// of the area's size), whose picture changes at every animation frame by
// the cheapest means a page has: two pictures made beforehand, put in turn
// (drawing one from a canvas of its own costs no less), or only their
// boxes, each made beforehand at its own size (a browser may go through
// the whole of a picture it is handed for the part it puts).
// window.startFloor(frames) starts it: with none the whole picture
// changes, else at the i-th animation frame the boxes of
// frames[i % frames.length] ({x, y, width, height} in the area's pixels),
// as a recorded run of a program's changed boxes. window.floorFrames
// counts the frames.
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

  // The box's pixels of the picture, as a picture of the box's size.
  function boxOf(picture, box) {
    var image = new ImageData(box.width, box.height);
    for (var y = 0; y < box.height; ++y) {
      var from = ((box.y + y) * picture.width + box.x) * 4;
      image.data.set(picture.data.subarray(from, from + box.width * 4), y * box.width * 4);
    }
    return {x: box.x, y: box.y, image: image};
  }

  window.startFloor = function (frames) {
    var where = area();
    canvas.width = where.width;
    canvas.height = where.height;
    canvas.style.transform = 'translate(' + where.x / where.ratio + 'px, ' + where.y / where.ratio + 'px)';
    canvas.style.width = where.width / where.ratio + 'px';
    canvas.style.height = where.height / where.ratio + 'px';
    var made = pictures(where.width, where.height);
    // Each recorded frame's boxes from the picture it puts, so that one
    // frame's boxes differ from the last's.
    var boxes = frames ? frames.map(function (boxesOfFrame, i) {
      return boxesOfFrame.filter(function (box) { return box.width > 0 && box.height > 0; })
          .map(function (box) { return boxOf(made[i % 2], box); });
    }) : null;
    function frame() {
      var count = window.floorFrames;
      if (boxes) {
        boxes[count % boxes.length].forEach(function (box) { context.putImageData(box.image, box.x, box.y); });
      } else {
        context.putImageData(made[count % 2], 0, 0);
      }
      ++window.floorFrames;
      window.requestAnimationFrame(frame);
    }
    window.requestAnimationFrame(frame);
  };
})();
