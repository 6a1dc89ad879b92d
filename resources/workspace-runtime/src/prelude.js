// The few web facilities the runtime needs, evaluated in a bare script context before it.
// Declared with var so that they become properties of the global object.
var crypto = {
  getRandomValues: function (a) {
    var bytes = morvexRandom(a.byteLength)
    var view = new Uint8Array(a.buffer, a.byteOffset, a.byteLength)
    for (var i = 0; i < bytes.length && i < view.length; i++) view[i] = bytes[i]
    return a
  }
}
var console = { log: function () {}, warn: function () {}, error: function () {} }
// UTF-8 through the URI functions: an unpaired surrogate or malformed UTF-8 raises a URIError.
var TextEncoder = function TextEncoder () {}
TextEncoder.prototype.encode = function (s) {
  var bin = unescape(encodeURIComponent(s))
  var out = new Uint8Array(bin.length)
  for (var i = 0; i < bin.length; i++) out[i] = bin.charCodeAt(i)
  return out
}
var TextDecoder = function TextDecoder () {}
TextDecoder.prototype.decode = function (a) {
  var parts = []
  // fromCharCode.apply has an argument limit; convert in slices.
  for (var i = 0; i < a.length; i += 8192) {
    parts.push(String.fromCharCode.apply(null, Array.prototype.slice.call(a, i, i + 8192)))
  }
  return decodeURIComponent(escape(parts.join('')))
}
