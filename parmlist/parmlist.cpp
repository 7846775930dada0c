// Command-line parameters.
