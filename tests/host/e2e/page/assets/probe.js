// Loaded as a module: it runs only when the host serves it with a script content type.
window.__moduleLoaded = true;
