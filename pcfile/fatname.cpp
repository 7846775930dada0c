// File names.
