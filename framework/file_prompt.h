#pragma once
// The application's file dialog for a document's load and save, and the filter it offers.

#include <QString>

class CDocTemplate;
class QWidget;

// The file-dialog filter of one template ("Chart Files (*.chart)"), or of every template with
// files when t is null, then "All Files (*)"; *defaultSuffix gets the (first) template's
// extension without its dot.
QString TemplateFileFilter(const CDocTemplate* t, QString* defaultSuffix = nullptr);
// The application's file dialog of the style load and save commands: starts in the folder last
// used (profile section "App"), else the preference "UserDir"; true when the user confirmed.
bool DoPromptFileName(QString& fileName, const QString& title, bool open, const CDocTemplate* t,
                      QWidget* parent = nullptr);
