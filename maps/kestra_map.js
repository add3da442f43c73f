// The map page's side of the player's track contract, shared by the three
// map pages. The player calls these globals:
//   Stop()              stops the running track playback and clears the track
//   setstartpos(n)      the second the next start() begins at
//   start("lon,lat;...") the whole track, one entry per second ("V,V;" without a fix)
//   setpos(n)           puts the marker on the entry of second n
//   HidePos()           hides the marker
//   timer               the page's interval timer (the player clears it)
// Without tiles (none configured, or none loading) the track is drawn over
// a coordinate grid. The page's coordinate system is set before this
// script runs, in
// window.kestraCoordinates: "wgs84", "bd09" or "shifted". BD-09 and the
// shifted entries are turned back into WGS-84 here, since the tiles are
// OpenStreetMap's.
/* global L */
var timer = null;

(function () {
  'use strict';

  var PI = 3.141592653589793;
  var SHIFT_LON = 0.004967451, SHIFT_LAT = -0.002986815;
  var DEFAULT_TILES = 'https://tile.openstreetmap.org/{z}/{x}/{y}.png';
  var coordinates = window.kestraCoordinates || 'wgs84';

  // -- China offsets (the same published formulas the player applies)
  function inChina(lat, lon) { return lon >= 73.004 && lon <= 135 && lat >= 4.8293 && lat <= 53.8271; }
  function wave(x) { return (20 * Math.sin(6 * PI * x) + 20 * Math.sin(2 * PI * x)) * 2 / 3; }
  function wgsToGcj(lat, lon) {
    var x = lon - 105, y = lat - 35;
    var dLat = -100 + 2 * x + 3 * y + 0.2 * y * y + 0.1 * x * y + 0.2 * Math.sqrt(Math.abs(x)) + wave(x) +
        (20 * Math.sin(PI * y) + 40 * Math.sin(PI * y / 3)) * 2 / 3 +
        (160 * Math.sin(PI * y / 12) + 320 * Math.sin(PI * y / 30)) * 2 / 3;
    var dLon = 300 + x + 2 * y + 0.1 * x * x + 0.1 * x * y + 0.1 * Math.sqrt(Math.abs(x)) + wave(x) +
        (20 * Math.sin(PI * x) + 40 * Math.sin(PI * x / 3)) * 2 / 3 +
        (150 * Math.sin(PI * x / 12) + 300 * Math.sin(PI * x / 30)) * 2 / 3;
    var r = lat * PI / 180, m = 1 - 0.006693421622965943 * Math.sin(r) * Math.sin(r), s = Math.sqrt(m);
    return [lat + dLat * 180 / (6335552.717000426 / (m * s) * PI),
            lon + dLon * 180 / (6378245 / s * Math.cos(r) * PI)];
  }
  function gcjToBd(lat, lon) {
    var k = 52.35987755982988;
    var z = Math.sqrt(lon * lon + lat * lat) + 0.00002 * Math.sin(lat * k);
    var t = Math.atan2(lat, lon) + 0.000003 * Math.cos(lon * k);
    return [z * Math.sin(t) + 0.006, z * Math.cos(t) + 0.0065];
  }
  function wgsToBd(lat, lon) { var g = wgsToGcj(lat, lon); return gcjToBd(g[0], g[1]); }

  // Undoes a forward offset by fixed-point iteration: the offsets change
  // slowly, so a few steps reach far below a centimetre.
  function invert(forward, lat, lon) {
    var w = [lat, lon];
    for (var i = 0; i < 8; ++i) {
      var f = forward(w[0], w[1]);
      w = [w[0] - (f[0] - lat), w[1] - (f[1] - lon)];
    }
    return w;
  }

  // An entry as the player sent it, back in WGS-84. Points outside China
  // were sent unchanged.
  function toWgs84(lat, lon) {
    if (coordinates === 'bd09') {
      var w = invert(wgsToBd, lat, lon);
      return inChina(w[0], w[1]) ? w : [lat, lon];
    }
    if (coordinates === 'shifted') {
      var o = [lat - SHIFT_LAT, lon - SHIFT_LON];
      return inChina(o[0], o[1]) ? o : [lat, lon];
    }
    return [lat, lon];
  }

  // -- the map
  // The player names the tiles (?tiles=URL, or "none" for none) and gives
  // the page its texts in the user's language (?notice=, ?credit=).
  var params = new URLSearchParams(window.location.search);
  var map = L.map('map', {doubleClickZoom: false, zoomControl: true}).setView([0, 0], 2);
  // Top right: in the player's narrow view the attribution spans the
  // bottom and would cover a scale bar there.
  L.control.scale({imperial: false, position: 'topright'}).addTo(map);
  var notice = document.getElementById('notice');
  if (params.get('notice')) notice.textContent = params.get('notice');
  var tileAddress = params.get('tiles') || DEFAULT_TILES;
  var tilesLoaded = 0;
  if (tileAddress !== 'none') {
    var credit = document.createElement('a');
    credit.href = 'https://www.openstreetmap.org/copyright';
    credit.textContent = params.get('credit') || '\u00a9 OpenStreetMap contributors';
    var tiles = L.tileLayer(tileAddress, {maxZoom: 19, attribution: credit.outerHTML});
    tiles.on('tileerror', function () { if (tilesLoaded === 0) notice.style.display = 'block'; });
    tiles.on('tileload', function () {
      ++tilesLoaded;
      notice.style.display = 'none';
      if (map.hasLayer(grid)) grid.remove();  // the streets show where the track is
    });
    tiles.addTo(map);
  }

  // A coordinate grid, so that the track can be read without tiles.
  // Tiles that load take its place.
  var grid = L.layerGroup().addTo(map);
  function gridStep(span) {
    var steps = [10, 5, 2, 1, 0.5, 0.2, 0.1, 0.05, 0.02, 0.01, 0.005, 0.002, 0.001, 0.0005];
    for (var i = 0; i < steps.length; ++i) if (span / steps[i] >= 4) return steps[i];
    return steps[steps.length - 1];
  }
  function drawGrid() {
    grid.clearLayers();
    var b = map.getBounds();
    var step = gridStep(Math.min(b.getNorth() - b.getSouth(), b.getEast() - b.getWest()));
    var style = {color: '#9aa0a6', weight: 1, opacity: 0.6, interactive: false};
    for (var lat = Math.ceil(b.getSouth() / step) * step; lat <= b.getNorth(); lat += step) {
      grid.addLayer(L.polyline([[lat, b.getWest()], [lat, b.getEast()]], style));
    }
    for (var lon = Math.ceil(b.getWest() / step) * step; lon <= b.getEast(); lon += step) {
      grid.addLayer(L.polyline([[b.getSouth(), lon], [b.getNorth(), lon]], style));
    }
  }
  map.on('moveend', drawGrid);
  drawGrid();

  // -- the track
  var entries = [];    // per second: [lat, lon] in WGS-84, or null without a fix
  var line = null;
  var marker = L.circleMarker([0, 0], {radius: 7, color: '#ffffff', weight: 2, fillColor: '#d62828', fillOpacity: 1});
  var markerShown = false;
  var startPosition = 0;
  var position = 0;

  function parseTrack(text) {
    var list = [];
    var parts = String(text).split(';');
    for (var i = 0; i < parts.length; ++i) {
      if (parts[i] === '' && i === parts.length - 1) break;
      var pair = parts[i].split(',');
      var lon = parseFloat(pair[0]), lat = parseFloat(pair[1]);
      list.push(pair[0] === 'V' || isNaN(lat) || isNaN(lon) ? null : toWgs84(lat, lon));
    }
    return list;
  }

  function showMarkerAt(index) {
    position = index;
    var at = entries[index];
    if (!at) return false;
    marker.setLatLng(at);
    if (!markerShown) { marker.addTo(map); markerShown = true; }
    return true;
  }

  function hideMarker() {
    if (markerShown) { marker.remove(); markerShown = false; }
  }

  function stopTimer() {
    if (timer !== null) { window.clearInterval(timer); timer = null; }
  }

  // Once a second the marker moves to the next entry with a fix.
  function step() {
    var next = position + 1;
    while (next < entries.length && !entries[next]) ++next;
    if (next >= entries.length) { stopTimer(); return; }
    showMarkerAt(next);
  }

  window.Stop = function () {
    stopTimer();
    if (drawPending !== null) { window.clearTimeout(drawPending); drawPending = null; }
    if (line) { line.remove(); line = null; }
    hideMarker();
    entries = [];
  };
  window.setstartpos = function (n) { startPosition = Math.max(0, parseInt(n, 10) || 0); };
  // The track line is drawn just after start() returns, so that the
  // player's call (which waits for the script) costs only the parsing.
  var drawPending = null;
  function drawTrack() {
    if (drawPending !== null) { window.clearTimeout(drawPending); drawPending = null; }
    if (line) { line.remove(); line = null; }
    var points = entries.filter(function (p) { return p !== null; });
    if (points.length === 0) return;
    line = L.polyline(points, {color: '#00c853', opacity: 0.8, weight: 5}).addTo(map);
    if (startPosition === 0) map.fitBounds(line.getBounds(), {padding: [20, 20], maxZoom: 17});
    else if (entries[position]) map.panTo(entries[position]);
  }
  function flushDraw() { if (drawPending !== null) drawTrack(); }

  window.start = function (text) {
    window.Stop();
    entries = parseTrack(text);
    if (!entries.some(function (p) { return p !== null; })) return;
    var first = startPosition;
    while (first < entries.length && !entries[first]) ++first;
    if (first < entries.length) showMarkerAt(first);
    drawPending = window.setTimeout(drawTrack, 0);
    timer = window.setInterval(step, 1000);
  };
  window.setpos = function (n) {
    var index = parseInt(n, 10);
    if (index >= 0 && index < entries.length) showMarkerAt(index);
  };
  window.HidePos = function () { hideMarker(); };

  // What the page shows, as JSON text, for whoever drives it.
  window.kestraMapState = function () {
    flushDraw();
    var at = markerShown ? marker.getLatLng() : null;
    return JSON.stringify({
      coordinates: coordinates,
      entries: entries.length,
      points: line ? line.getLatLngs().length : 0,
      marker: at ? [at.lat, at.lng] : null,
      position: position,
      timer: timer !== null,
      tilesUnavailable: notice.style.display === 'block',
      tilesLoaded: tilesLoaded,
      notice: notice.textContent,
      credits: (document.querySelector('.leaflet-control-attribution') || {}).textContent || '',
      gridLines: map.hasLayer(grid) ? grid.getLayers().length : 0
    });
  };
})();
