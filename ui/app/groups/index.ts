// What the other features use of the groups: their store, the drag and drop rules the layout's
// drag context follows (with the targets a drag can land on), and the views the layout places.
export { assignedFields, groupsStore, type PropertyGroup } from './groupsStore';
export { dragFromSource, dropOnTarget, type ActiveDrag } from './dragRules';
export { DragPreview, type Grip } from './DragPreview';
export { arrowStep, inPageOrder, stepTarget, targetAtPoint, targetTakes, type TargetEntry } from './dropTargets';
export { GroupsPane } from './GroupsPane';
