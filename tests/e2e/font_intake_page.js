// The test page of the font intake's end-to-end test, run in window "main"
// through WebDriver (execute/async). It installs a preview font, lays every
// glyph out under its preview character with its name beneath it, and
// answers the advance of each character as the page's own text measuring
// finds it in that font, at a size of one pixel per font unit.
//
// Arguments: the preview font in Base64, the cells [[code point, glyph
// name], ...], the font's units per em, and the callback.
(function (base64, cells, upm, done) {
  var family = 'TLPreviewUnderTest';
  var binary = atob(base64);
  var bytes = new Uint8Array(binary.length);
  for (var i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);

  new FontFace(family, bytes.buffer).load().then(function (face) {
    document.fonts.add(face);

    var sheet = document.createElement('div');
    sheet.style.cssText = 'position:fixed;inset:0;z-index:2147483647;background:#fff;color:#111;' +
      'overflow:hidden;padding:8px;display:grid;gap:2px;' +
      'grid-template-columns:repeat(auto-fill,minmax(52px,1fr));align-content:start;font:7px sans-serif';
    cells.forEach(function (cell) {
      var box = document.createElement('div');
      box.style.cssText = 'border:1px solid #ddd;height:44px;overflow:hidden;text-align:center';
      var glyph = document.createElement('div');
      glyph.style.cssText = 'font:26px/34px "' + family + '"';
      glyph.textContent = String.fromCodePoint(cell[0]);
      var name = document.createElement('div');
      name.style.cssText = 'white-space:nowrap;overflow:hidden;text-overflow:ellipsis';
      name.textContent = cell[1];
      box.append(glyph, name);
      sheet.append(box);
    });
    document.body.append(sheet);

    var context = document.createElement('canvas').getContext('2d');
    context.font = upm + 'px "' + family + '"';
    var widths = cells.map(function (cell) {
      return context.measureText(String.fromCodePoint(cell[0])).width;
    });
    requestAnimationFrame(function () { done({widths: widths}); });
  }, function (error) {
    done({error: String(error)});
  });
})(arguments[0], arguments[1], arguments[2], arguments[arguments.length - 1]);
