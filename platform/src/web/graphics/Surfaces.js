// PLATFORM: WEB (canvas 2D). The pixel side of Host::Graphics in the browser: a table of canvases
// (bitmaps, off-screen canvases, the form's back buffer), scaled copies and
// the operations the C++ side hands over, one call each. Every surface is stored at device resolution: `scale` device
// pixels per form pixel, so pictures, text and lines are drawn sharp at the page's output scale.
// DEPENDS: a DOM (document.createElement('canvas')), the "HostSans" face the loop loads first.
// LIMITATIONS: main thread only; reading pixels back (tests, screenshots) is slow.
Module.hostSurfaces = (function () {
  const table = new Map();
  let next = 1;
  const kMaxScaledCopies = 4;
  // Decoded pictures taken from the preload plugins' table (which then lets go of them), by path: the
  // surfaces made from one share its canvas until something draws into them.
  const pictures = new Map();

  function newCanvas(width, height) {
    const canvas = document.createElement('canvas');
    canvas.width = Math.max(1, width);
    canvas.height = Math.max(1, height);
    return canvas;
  }

  function add(canvas, width, height, scale, opaqueFill) {
    const ctx = canvas.getContext('2d');
    const id = next++;
    table.set(id, { canvas, ctx, width, height, scale, refs: 1, copies: [], opaqueFill, clearTo: null, shared: false,
      clip: null, clipped: false });
    return id;
  }

  // A surface about to be drawn into that still shows a decoded picture's own canvas gets a copy of
  // its own first: the picture stays as decoded for the other surfaces made from it.
  function target(id) {
    const s = table.get(id);
    if (s && s.shared) {
      const canvas = newCanvas(s.canvas.width, s.canvas.height);
      const ctx = canvas.getContext('2d');
      ctx.drawImage(s.canvas, 0, 0);
      s.canvas = canvas; s.ctx = ctx; s.shared = false;
    }
    return s;
  }

  // A clip of one rectangle is set in the context: everything drawn until the next clip is then drawn
  // as if unclipped (pictures whole, text in place), which is the canvas's fastest way, and a clip of
  // whole pixels leaves what it lets through as drawn unclipped. A clip of several rectangles is kept
  // with the surface instead: pictures, fills and lines are drawn rectangle by rectangle, where a
  // context clip of several rectangles would make every call under it slower; text clips itself.
  function applyClip(s, rects) {
    const ctx = s.ctx;
    if (s.contextClipped) {
      ctx.restore();
      ctx.hostFont = s.fontAtSave;  // the restore takes back a font set under the clip
      s.contextClipped = false;
    }
    if (rects && rects.length === 4) {
      // The last text's font is set before the save, so that the text drawn under the clip finds it
      // set and the restore keeps it.
      if (s.textFont) setFont(ctx, s.textFont);
      ctx.save();
      s.fontAtSave = ctx.hostFont;
      ctx.beginPath();
      ctx.rect(rects[0], rects[1], rects[2], rects[3]);
      ctx.clip();
      s.contextClipped = true;
      s.clip = null;
      s.clipped = false;
      return;
    }
    s.clip = rects && rects.length ? rects : (rects ? [] : null);
    s.clipped = rects !== null;
  }

  // Runs draw(ctx) with the context cut to the surface's clip rectangles.
  function withClip(s, draw) {
    const ctx = s.ctx;
    ctx.save();
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    ctx.beginPath();
    const r = s.clip;
    for (let i = 0; i + 3 < r.length; i += 4) ctx.rect(r[i], r[i + 1], r[i + 2], r[i + 3]);
    ctx.clip();
    draw(ctx);
    ctx.restore();
  }

  // Calls each(left, top, right, bottom) for the parts of a device rectangle inside the surface's
  // clip rectangles (the whole of it when there is no clip).
  function eachPart(s, left, top, right, bottom, each) {
    if (!s.clipped) { each(left, top, right, bottom); return; }
    const r = s.clip;
    for (let i = 0; i + 3 < r.length; i += 4) {
      const l = Math.max(left, r[i]), t = Math.max(top, r[i + 1]);
      const rr = Math.min(right, r[i] + r[i + 2]), b = Math.min(bottom, r[i + 1] + r[i + 3]);
      if (rr > l && b > t) each(l, t, rr, b);
    }
  }

  // Draws a canvas at device point (x, y), inside the surface's clip and its top-left w x h pixels
  // (all of it by default). The canvas blits a whole picture at a whole-pixel offset much faster than
  // a part of one, so a part is cut by a clip of one rectangle, which lands on whole pixels and so
  // leaves the picture's pixels as drawn whole.
  function blit(d, image, x, y, w = image.width, h = image.height) {
    const ctx = d.ctx;
    eachPart(d, x, y, x + w, y + h, (l, t, r, b) => {
      if (l === x && t === y && r === x + image.width && b === y + image.height) {
        ctx.drawImage(image, x, y);
        return;
      }
      ctx.save();
      ctx.beginPath();
      ctx.rect(l, t, r - l, b - t);
      ctx.clip();
      ctx.drawImage(image, x, y);
      ctx.restore();
    });
  }

  function decodedPicture(path) {
    let decoded = pictures.get(path);
    if (decoded) return decoded;
    const images = Module['preloadedImages'] || {};
    decoded = images[path];
    if (!decoded || !decoded.width || !decoded.height) return null;
    if (typeof decoded.getContext !== 'function') return decoded;
    pictures.set(path, decoded);
    delete images[path];
    return decoded;
  }

  function css(argb) {
    const a = (argb >>> 24) & 255, r = (argb >>> 16) & 255, g = (argb >>> 8) & 255, b = argb & 255;
    return 'rgba(' + r + ',' + g + ',' + b + ',' + (a / 255) + ')';
  }

  // Drawing into a surface makes its scaled copies stale, and what is known of its pixels.
  function changed(surface) {
    if (surface.copies.length) surface.copies = [];
    surface.canvas.hostOpaque = undefined;
    surface.canvas.hostTwin = undefined;
  }

  // True when every pixel of the canvas is opaque: read back once, then kept with the canvas until
  // `changed` says otherwise.
  function readOpaque(canvas) {
    if (canvas.hostOpaque === undefined) {
      const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
      let opaque = true;
      for (let i = 3; i < data.length && opaque; i += 4) opaque = data[i] === 255;
      canvas.hostOpaque = opaque;
    }
    return canvas.hostOpaque;
  }

  // True when every pixel of the canvas (a surface's own or a scaled copy of it) is opaque.
  function allOpaque(canvas, surface) {
    return surface.opaqueFill || readOpaque(canvas);
  }

  // A large picture whose pixels are all opaque is drawn from a copy made without alpha: the canvas
  // then copies its pixels instead of blending them, several times faster under a clip, and the
  // pixels drawn are the same. Only for pictures that never change (a decoded picture and its scaled
  // copies), so that the one read back is not repeated. A scaled copy is kept as its twin alone.
  const kOpaqueTwinArea = 256 * 256;
  function opaqueTwin(canvas) {
    if (canvas.hostTwin === undefined) {
      let twin = null;
      if (canvas.width * canvas.height >= kOpaqueTwinArea && readOpaque(canvas)) {
        twin = newCanvas(canvas.width, canvas.height);
        twin.getContext('2d', { alpha: false }).drawImage(canvas, 0, 0);
        twin.hostOpaque = true;
        twin.hostTwin = null;
      }
      canvas.hostTwin = twin;
    }
    return canvas.hostTwin || canvas;
  }

  function fill(surface, argb) {
    const ctx = surface.ctx;
    ctx.save();
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    ctx.fillStyle = css(argb);
    // An opaque colour covers everything anyway; a translucent one must replace the pixels.
    const opaque = (argb >>> 24) === 255;
    eachPart(surface, 0, 0, surface.canvas.width, surface.canvas.height, (l, t, r, b) => {
      if (!opaque) ctx.clearRect(l, t, r - l, b - t);
      ctx.fillRect(l, t, r - l, b - t);
    });
    ctx.restore();
  }

  // The lines with the form-to-device transform scale k, shifted by (dx, dy) device pixels.
  function stroke(ctx, k, dx, dy, ends, width, argb) {
    const offset = (width % 2) ? 0.5 : 0;
    ctx.save();
    ctx.setTransform(k, 0, 0, k, dx, dy);
    ctx.lineWidth = width;
    ctx.lineCap = 'butt';
    ctx.strokeStyle = css(argb);
    ctx.beginPath();
    for (let i = 0; i + 3 < ends.length; i += 4) {
      ctx.moveTo(ends[i] + offset, ends[i + 1] + offset);
      ctx.lineTo(ends[i + 2] + offset, ends[i + 3] + offset);
    }
    ctx.stroke();
    ctx.restore();
  }

  // A batch of lines is drawn through a picture of it: stroked whole onto a transparent canvas of its
  // own, shifted by whole device pixels (which leaves the shading as it is), then blitted. A stroke cut
  // against a clip is shaded a little differently along the cut, where a blit of a part of the picture
  // gives exactly the pixels of a blit of all of it: so a frame repainted only where it changed
  // matches the frame drawn in full, without reading any pixels back. The last few are kept, so that a
  // batch drawn again (the aim preview held still) is not stroked again.
  const kStrokePictures = 2;
  const strokePictures = [];
  function strokePicture(k, ends, width, argb) {
    const key = k + ' ' + width + ' ' + argb + ' ' + ends.join(' ');
    for (let i = 0; i < strokePictures.length; i++) {
      const p = strokePictures[i];
      if (p.key === key) {
        if (i) { strokePictures.splice(i, 1); strokePictures.unshift(p); }
        return p;
      }
    }
    // Every pixel the stroke can shade (half its width, the odd widths' half pixel and a pixel of
    // antialiasing either side of the path), and a margin well past it: the canvas's edge must not
    // cut the stroke, as a clip would.
    const reach = width / 2 + 1, margin = 2 + 2 * Math.ceil(k);
    let x0 = Infinity, y0 = Infinity, x1 = -Infinity, y1 = -Infinity;
    for (let i = 0; i + 1 < ends.length; i += 2) {
      x0 = Math.min(x0, ends[i]); x1 = Math.max(x1, ends[i]);
      y0 = Math.min(y0, ends[i + 1]); y1 = Math.max(y1, ends[i + 1]);
    }
    const left = Math.floor((x0 - reach) * k) - margin, top = Math.floor((y0 - reach) * k) - margin;
    const w = Math.ceil((x1 + reach) * k) + margin - left, h = Math.ceil((y1 + reach) * k) + margin - top;
    // The oldest picture's canvas is used again when it is large enough.
    let p = strokePictures.length >= kStrokePictures ? strokePictures.pop() : null;
    if (!p || p.canvas.width < w || p.canvas.height < h) {
      const canvas = newCanvas(Math.max(w, p ? p.canvas.width : 0), Math.max(h, p ? p.canvas.height : 0));
      p = { canvas, ctx: canvas.getContext('2d') };
    } else {
      p.ctx.setTransform(1, 0, 0, 1, 0, 0);
      p.ctx.clearRect(0, 0, p.canvas.width, p.canvas.height);
    }
    Object.assign(p, { key, left, top, width: w, height: h });
    stroke(p.ctx, k, -left, -top, ends, width, argb);
    strokePictures.unshift(p);
    return p;
  }

  // A clear waits for the next drawing: the form clears its back buffer before every frame, and a
  // frame that starts with an opaque full-size picture makes that clear unnecessary.
  function use(id) {
    const s = table.get(id);
    if (!s) return s;
    if (s.clearTo !== null) { const argb = s.clearTo; s.clearTo = null; fill(s, argb); }
    return s;
  }

  function bilinear(ctx) {
    ctx.imageSmoothingEnabled = true;
    if ('imageSmoothingQuality' in ctx) ctx.imageSmoothingQuality = 'low';
  }

  // Scaled pictures look the same in every engine: canvas 2D's "high" smoothing is another filter in
  // each engine (and Firefox has no imageSmoothingQuality), while bilinear is the same everywhere. A
  // picture that shrinks to half or less is first halved along that side, each halving an exact 2x2 average, so
  // that the last bilinear step never skips source pixels.
  function drawScaled(ctx, image, width, height) {
    let w = image.width, h = image.height;
    while (w >= 2 * width || h >= 2 * height) {
      const nw = w >= 2 * width ? w / 2 : w, nh = h >= 2 * height ? h / 2 : h;
      const half = newCanvas(Math.ceil(nw), Math.ceil(nh));
      const hctx = half.getContext('2d');
      bilinear(hctx);
      hctx.drawImage(image, 0, 0, w, h, 0, 0, nw, nh);
      image = half; w = nw; h = nh;
    }
    bilinear(ctx);
    ctx.drawImage(image, 0, 0, w, h, 0, 0, width, height);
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
    let copy = newCanvas(width, height);
    drawScaled(copy.getContext('2d'), surface.canvas, width, height);
    if (surface.shared) copy = opaqueTwin(copy);
    copies.unshift(copy);
    if (copies.length > kMaxScaledCopies) copies.pop();
    return copy;
  }

  function fontOf(style, px) {
    return ((style & 4) ? 'italic ' : '') + ((style & 2) ? 'bold ' : '') + px + 'px HostSans, sans-serif';
  }

  // Setting a context's font parses CSS: done only when it changes.
  function setFont(ctx, font) {
    if (ctx.hostFont !== font) { ctx.font = font; ctx.hostFont = font; ctx.textBaseline = 'alphabetic'; }
  }

  const probe = newCanvas(1, 1).getContext('2d');
  const ascents = new Map();
  function ascentOf(font) {
    let ascent = ascents.get(font);
    if (ascent === undefined) {
      setFont(probe, font);
      ascent = probe.measureText('H').fontBoundingBoxAscent;
      ascents.set(font, ascent);
    }
    return ascent;
  }

  // The dark ring (eight shifted copies) and the text over it, glyph origin at (ox, oy).
  function paintText(ctx, text, ox, oy, radius, argb) {
    ctx.fillStyle = '#000';
    for (let dy = -1; dy <= 1; dy++)
      for (let dx = -1; dx <= 1; dx++)
        if (dx || dy) ctx.fillText(text, ox + dx * radius, oy + dy * radius);
    ctx.fillStyle = css(argb);
    ctx.fillText(text, ox, oy);
  }

  return {
    // A new surface of width x height form pixels at `scale`; transparent, or black when opaqueFill.
    create(width, height, scale, opaqueFill) {
      const canvas = newCanvas(Math.round(width * scale), Math.round(height * scale));
      const id = add(canvas, width, height, scale, opaqueFill);
      if (opaqueFill) fill(table.get(id), 0xFF000000);
      return id;
    },
    // A decoded picture from the preload plugins (a canvas at its file's pixel size), shown at the
    // logical size; flattened onto black when opaque. 0 when the path holds no decoded picture.
    adoptDecoded(path, width, height, opaque) {
      const decoded = decodedPicture(path);
      if (!decoded) return 0;
      if (!opaque && pictures.get(path) === decoded) {
        const id = add(decoded, width, height, decoded.width / width, false);
        table.get(id).shared = true;
        return id;
      }
      const canvas = newCanvas(decoded.width, decoded.height);
      const ctx = canvas.getContext('2d');
      if (opaque) { ctx.fillStyle = '#000'; ctx.fillRect(0, 0, canvas.width, canvas.height); }
      ctx.drawImage(decoded, 0, 0);
      return add(canvas, width, height, decoded.width / width, opaque);
    },
    // A decoded picture's canvas was drawn into from outside (its file came late): the surfaces showing
    // it drop what they made from it.
    pictureChanged(canvas) {
      canvas.hostOpaque = undefined;
      canvas.hostTwin = undefined;
      for (const s of table.values()) if (s.canvas === canvas) changed(s);
    },
    decodedSize(path) {
      const decoded = pictures.get(path) || (Module['preloadedImages'] || {})[path];
      return decoded ? [decoded.width, decoded.height] : null;
    },
    ref(id) { const s = table.get(id); if (s) s.refs++; },
    unref(id) {
      const s = table.get(id);
      if (s && --s.refs === 0) table.delete(id);
    },
    get(id) { return use(id); },
    // Re-makes the backing store at a new scale, keeping the picture (resampled).
    rescale(id, scale) {
      const s = use(id);
      if (!s || s.scale === scale) return;
      if (s.canvas === s.shownOn) {
        // The page's own canvas: the page has already sized it; the next frame fills it.
        s.scale = scale;
        s.copies = [];
        return;
      }
      const canvas = newCanvas(Math.round(s.width * scale), Math.round(s.height * scale));
      const ctx = canvas.getContext('2d');
      if (s.opaqueFill) { ctx.fillStyle = '#000'; ctx.fillRect(0, 0, canvas.width, canvas.height); }
      ctx.drawImage(s.canvas, 0, 0, canvas.width, canvas.height);
      s.canvas = canvas; s.ctx = ctx; s.scale = scale; s.copies = []; s.shared = false;
    },
    drawBitmap(dst, src, x, y, width, height) {
      const into = target(dst), source = use(src);
      if (!into || !source) return;
      const k = into.scale;
      const dw = Math.round(width * k), dh = Math.round(height * k);
      if (dw <= 0 || dh <= 0) { use(dst); return; }
      let image = source.canvas;
      if (image.width !== dw || image.height !== dh) image = scaledCopy(source, dw, dh);
      else if (source.shared) image = opaqueTwin(image);
      // An opaque picture over the whole target hides the clear still waiting: it is left out.
      if (into.clearTo !== null && x <= 0 && y <= 0 && x + width >= into.width && y + height >= into.height &&
          allOpaque(image, source)) {
        into.clearTo = null;
      }
      const d = use(dst);
      const ix = Math.round(x * k), iy = Math.round(y * k);
      blit(d, image, ix, iy);
      changed(d);
    },
    drawText(dst, x, y, text, style, size, argb) {
      target(dst);
      const d = use(dst);
      if (!d) return false;
      const k = d.scale;
      const font = fontOf(style, size * k);
      d.textFont = font;
      const radius = Math.max(1, Math.round((size >= 36 ? 2 : 1) * k));
      // The point is the text's top-left: the baseline sits one font ascent below it.
      const ox = Math.round(x * k), oy = Math.round(y * k) + Math.round(ascentOf(font));
      // Painted in place every time, so that a text draws the same pixels whatever was drawn before:
      // a frame repainted only where it changed must match the frame drawn in full.
      if (!d.clipped) {
        setFont(d.ctx, font);
        paintText(d.ctx, text, ox, oy, radius, argb);
      } else {
        // Set before the clip's save, so that the font outlives its restore.
        setFont(d.ctx, font);
        withClip(d, (ctx) => paintText(ctx, text, ox, oy, radius, argb));
      }
      changed(d);
      return true;
    },
    // A batch of lines in one width and colour, as one path: one stroke costs about as much as many.
    // ends holds x1, y1, x2, y2 for each line, in form pixels.
    strokeLines(dst, ends, width, argb) {
      target(dst);
      const d = use(dst);
      if (!d) return;
      const p = strokePicture(d.scale, ends, width, argb);
      blit(d, p.canvas, p.left, p.top, p.width, p.height);
      changed(d);
    },
    clear(dst, argb) {
      const d = target(dst);
      if (!d) return;
      d.clearTo = argb;
      changed(d);
    },
    // From now on drawing changes only the pixels inside rects (x, y, width, height in device pixels,
    // four numbers each; none: nothing changes); null draws everywhere again. What is still waiting
    // (a clear) is drawn first, inside the clip of its moment.
    setClip(id, rects) {
      const s = use(id);
      if (s) applyClip(s, rects ? Array.from(rects) : null);
    },
    // Straight 0xAARRGGBB of form pixel (x, y): the device pixel at its centre.
    readPixel(id, x, y) {
      const s = use(id);
      if (!s || x < 0 || y < 0 || x >= s.width || y >= s.height) return 0;
      const px = Math.min(s.canvas.width - 1, Math.floor((x + 0.5) * s.canvas.width / s.width));
      const py = Math.min(s.canvas.height - 1, Math.floor((y + 0.5) * s.canvas.height / s.height));
      const p = s.ctx.getImageData(px, py, 1, 1).data;
      return ((p[3] << 24) | (p[0] << 16) | (p[1] << 8) | p[2]) >>> 0;
    },
    // From now on the surface draws straight into the page's canvas (no copy per frame). The page
    // keeps the canvas's size at the surface's size times its scale.
    showOn(id, canvas) {
      const s = use(id);
      if (!s || s.canvas === canvas) return;
      const ctx = canvas.getContext('2d');
      ctx.drawImage(s.canvas, 0, 0, canvas.width, canvas.height);
      s.canvas = canvas; s.ctx = ctx; s.copies = []; s.shownOn = canvas; s.shared = false;
    },
    // Makes the browser finish drawing into the surface now (canvas 2D draws lazily): reading one
    // pixel back forces it. Used only when timing.
    settle(id) {
      const s = use(id);
      if (s) s.ctx.getImageData(0, 0, 1, 1);
    },
    // Writes the surface as PNG into the module's file system.
    savePng(id, path) {
      const s = use(id);
      if (!s) return false;
      const url = s.canvas.toDataURL('image/png');
      const bytes = Uint8Array.from(atob(url.slice(url.indexOf(',') + 1)), (c) => c.charCodeAt(0));
      try { FS.writeFile(path, bytes); return true; } catch (e) { return false; }
    },
  };
})();
