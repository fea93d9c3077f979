#pragma once

namespace quillbox {

// What screen readers hear of the painted project list: a list named "Projetos" whose items
// are the projects, named as their rows read (name and figures), the open one selected, each
// with its rename and delete buttons as push buttons inside it. Registers the interface
// factory (once per process); call it before the first ProjectListView is made.
void installProjectListAccessibility();

} // namespace quillbox
