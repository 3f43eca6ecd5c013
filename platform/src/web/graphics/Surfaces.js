// PLATFORM: WEB (canvas 2D). The pixel side of Host::Graphics in the browser: a table of canvases
// (bitmaps, off-screen canvases, the form's back buffer), scaled copies, cached text pictures and
// the draw calls the C++ side makes. Every surface is stored at device resolution: `scale` device
// pixels per form pixel, so pictures, text and lines are drawn sharp at the page's output scale.
// DEPENDS: a DOM (document.createElement('canvas')), the "HostSans" face the loop loads first.
// LIMITATIONS: main thread only; reading pixels back (tests, screenshots) is slow.
Module.hostSurfaces = (function () {
  const table = new Map();
  let next = 1;
  const kMaxScaledCopies = 4;
  const kMaxTextPictures = 32;
  const textPictures = new Map();  // key -> {canvas, left, top}; oldest first

  function newCanvas(width, height) {
    const canvas = document.createElement('canvas');
    canvas.width = Math.max(1, width);
    canvas.height = Math.max(1, height);
    return canvas;
  }

  function add(canvas, width, height, scale, opaqueFill) {
    const ctx = canvas.getContext('2d');
    const id = next++;
    table.set(id, { canvas, ctx, width, height, scale, refs: 1, copies: [], opaqueFill });
    return id;
  }

  function css(argb) {
    const a = (argb >>> 24) & 255, r = (argb >>> 16) & 255, g = (argb >>> 8) & 255, b = argb & 255;
    return 'rgba(' + r + ',' + g + ',' + b + ',' + (a / 255) + ')';
  }

  // Drawing into a surface makes its scaled copies stale.
  function changed(surface) {
    if (surface.copies.length) surface.copies = [];
  }

  function scaledCopy(surface, width, height) {
    const copies = surface.copies;
    for (let i = 0; i < copies.length; i++) {
      const c = copies[i];
      if (c.width === width && c.height === height) {
        if (i) { copies.splice(i, 1); copies.unshift(c); }
        return c;
      }
    }
    const copy = newCanvas(width, height);
    const ctx = copy.getContext('2d');
    ctx.imageSmoothingEnabled = true;
    ctx.imageSmoothingQuality = 'high';
    ctx.drawImage(surface.canvas, 0, 0, width, height);
    copies.unshift(copy);
    if (copies.length > kMaxScaledCopies) copies.pop();
    return copy;
  }

  function fontOf(style, px) {
    return ((style & 4) ? 'italic ' : '') + ((style & 2) ? 'bold ' : '') + px + 'px HostSans, sans-serif';
  }

  // The text with its dark ring, drawn once at device size. left/top: the picture's corner from the
  // text's point, in device pixels.
  function textPicture(text, style, size, argb, scale) {
    const key = scale + '|' + style + '|' + size + '|' + argb + '|' + text;
    let picture = textPictures.get(key);
    if (picture) {
      textPictures.delete(key);
      textPictures.set(key, picture);
      return picture;
    }
    const probe = newCanvas(1, 1).getContext('2d');
    const px = size * scale;
    probe.font = fontOf(style, px);
    const m = probe.measureText(text);
    const radius = Math.max(1, Math.round((size >= 36 ? 2 : 1) * scale));
    const margin = radius + 1;
    const left = Math.ceil(m.actualBoundingBoxLeft), right = Math.ceil(m.actualBoundingBoxRight);
    const ascent = Math.ceil(m.actualBoundingBoxAscent), descent = Math.ceil(m.actualBoundingBoxDescent);
    const canvas = newCanvas(left + right + 2 * margin, ascent + descent + 2 * margin);
    const ctx = canvas.getContext('2d');
    ctx.font = probe.font;
    ctx.textBaseline = 'alphabetic';
    const ox = margin + left, oy = margin + ascent;
    ctx.fillStyle = '#000';
    for (let dy = -1; dy <= 1; dy++)
      for (let dx = -1; dx <= 1; dx++)
        if (dx || dy) ctx.fillText(text, ox + dx * radius, oy + dy * radius);
    ctx.fillStyle = css(argb);
    ctx.fillText(text, ox, oy);
    // The point is the text's top-left: the baseline sits one font ascent below it.
    const baseline = Math.round(m.fontBoundingBoxAscent);
    picture = { canvas, left: -ox, top: baseline - oy };
    textPictures.set(key, picture);
    if (textPictures.size > kMaxTextPictures) textPictures.delete(textPictures.keys().next().value);
    return picture;
  }

  return {
    // A new surface of width x height form pixels at `scale`; transparent, or black when opaqueFill.
    create(width, height, scale, opaqueFill) {
      const canvas = newCanvas(Math.round(width * scale), Math.round(height * scale));
      const id = add(canvas, width, height, scale, opaqueFill);
      if (opaqueFill) this.clear(id, 0xFF000000);
      return id;
    },
    // A decoded picture from the preload plugins (a canvas at its file's pixel size), shown at the
    // logical size; flattened onto black when opaque. 0 when the path holds no decoded picture.
    adoptDecoded(path, width, height, opaque) {
      const images = Module['preloadedImages'] || {};
      const decoded = images[path];
      if (!decoded || !decoded.width || !decoded.height) return 0;
      const canvas = newCanvas(decoded.width, decoded.height);
      const ctx = canvas.getContext('2d');
      if (opaque) { ctx.fillStyle = '#000'; ctx.fillRect(0, 0, canvas.width, canvas.height); }
      ctx.drawImage(decoded, 0, 0);
      return add(canvas, width, height, decoded.width / width, opaque);
    },
    decodedSize(path) {
      const images = Module['preloadedImages'] || {};
      const decoded = images[path];
      return decoded ? [decoded.width, decoded.height] : null;
    },
    ref(id) { const s = table.get(id); if (s) s.refs++; },
    unref(id) {
      const s = table.get(id);
      if (s && --s.refs === 0) table.delete(id);
    },
    get(id) { return table.get(id); },
    // Re-makes the backing store at a new scale, keeping the picture (resampled).
    rescale(id, scale) {
      const s = table.get(id);
      if (!s || s.scale === scale) return;
      const canvas = newCanvas(Math.round(s.width * scale), Math.round(s.height * scale));
      const ctx = canvas.getContext('2d');
      if (s.opaqueFill) { ctx.fillStyle = '#000'; ctx.fillRect(0, 0, canvas.width, canvas.height); }
      ctx.drawImage(s.canvas, 0, 0, canvas.width, canvas.height);
      s.canvas = canvas; s.ctx = ctx; s.scale = scale; s.copies = [];
    },
    drawBitmap(dst, src, x, y, width, height) {
      const d = table.get(dst), s = table.get(src);
      if (!d || !s) return;
      const k = d.scale;
      const dw = Math.round(width * k), dh = Math.round(height * k);
      if (dw <= 0 || dh <= 0) return;
      const image = s.canvas.width === dw && s.canvas.height === dh ? s.canvas : scaledCopy(s, dw, dh);
      d.ctx.drawImage(image, Math.round(x * k), Math.round(y * k));
      changed(d);
    },
    drawText(dst, x, y, text, style, size, argb) {
      const d = table.get(dst);
      if (!d) return false;
      const picture = textPicture(text, style, size, argb, d.scale);
      d.ctx.drawImage(picture.canvas, Math.round(x * d.scale) + picture.left, Math.round(y * d.scale) + picture.top);
      changed(d);
      return true;
    },
    drawLine(dst, x1, y1, x2, y2, width, argb) {
      const d = table.get(dst);
      if (!d) return;
      const ctx = d.ctx, k = d.scale;
      // An odd width centred on a pixel row covers whole pixels when the path runs through pixel centres.
      const offset = (width % 2) ? 0.5 : 0;
      ctx.save();
      ctx.setTransform(k, 0, 0, k, 0, 0);
      ctx.lineWidth = width;
      ctx.lineCap = 'butt';
      ctx.strokeStyle = css(argb);
      ctx.beginPath();
      ctx.moveTo(x1 + offset, y1 + offset);
      ctx.lineTo(x2 + offset, y2 + offset);
      ctx.stroke();
      ctx.restore();
      changed(d);
    },
    clear(dst, argb) {
      const d = table.get(dst);
      if (!d) return;
      const ctx = d.ctx;
      ctx.save();
      ctx.globalCompositeOperation = 'copy';
      ctx.fillStyle = css(argb);
      ctx.fillRect(0, 0, d.canvas.width, d.canvas.height);
      ctx.restore();
      changed(d);
    },
    // Straight 0xAARRGGBB of form pixel (x, y): the device pixel at its centre.
    readPixel(id, x, y) {
      const s = table.get(id);
      if (!s || x < 0 || y < 0 || x >= s.width || y >= s.height) return 0;
      const px = Math.min(s.canvas.width - 1, Math.floor((x + 0.5) * s.canvas.width / s.width));
      const py = Math.min(s.canvas.height - 1, Math.floor((y + 0.5) * s.canvas.height / s.height));
      const p = s.ctx.getImageData(px, py, 1, 1).data;
      return ((p[3] << 24) | (p[0] << 16) | (p[1] << 8) | p[2]) >>> 0;
    },
    // Makes the browser finish drawing into the surface now (canvas 2D draws lazily): reading one
    // pixel back forces it. Used only when timing.
    settle(id) {
      const s = table.get(id);
      if (s) s.ctx.getImageData(0, 0, 1, 1);
    },
    // Writes the surface as PNG into the module's file system.
    savePng(id, path) {
      const s = table.get(id);
      if (!s) return false;
      const url = s.canvas.toDataURL('image/png');
      const bytes = Uint8Array.from(atob(url.slice(url.indexOf(',') + 1)), (c) => c.charCodeAt(0));
      try { FS.writeFile(path, bytes); return true; } catch (e) { return false; }
    },
  };
})();
