// Every QtWidgets header starts by including this one. Rule libraries see this copy before Qt's,
// so that a widget reached through the module path (<QtWidgets/QComboBox>) is refused as well.
#error "a rule library does not use widgets: this code belongs in a window library"
