#pragma once
// Where items are stored so that the scene puts them on the standard figure: body-frame
// centimetres to the stored coordinates of a hairstyle (undoing the hairstyle fit and the `hair`
// slot's placement) and of an accessory (undoing its `hat<N>` slot's placement). Both are taken
// from the character scene itself after the start-up orientation.

#include <osg/Matrixd>

namespace mirra::accessorygen {

// The fit `WearHairstyle` applies to every loaded hair vertex: (0.4x, 0.4y + 4.8, 0.4z - 33.5).
osg::Matrixd HairstyleFit();

// World matrix of the `hair` and `hat<category>` slots at the given person height.
osg::Matrixd HairSlotWorld(double personHeight);
osg::Matrixd AccessorySlotWorld(int category, double personHeight);

// Body frame to stored coordinates.
osg::Matrixd BodyFrameToHairStored();
osg::Matrixd BodyFrameToAccessoryStored(int category);

}  // namespace mirra::accessorygen
