// The scene's part of vuvuDOD: InstallScene fills the core's scene table with
// the scene's files, coordinate systems and render pass, puts the handlers of
// the records the scene owns into the dispatch table (the current class,
// scheme, scalar and vector; creating, choosing, querying, naming, selecting
// and removing objects and switching their operators), and lends the drawing
// layer the named-item counter as the colour blocks' id source and the
// current coordinate system as the primitives' converter.
#ifndef VUVUDOD_SCENE_SCENERECORDS_H
#define VUVUDOD_SCENE_SCENERECORDS_H

// Installing again changes nothing.
void InstallScene();

#endif
