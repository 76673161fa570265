// The compiled-in resources live in this library's resource object files.
