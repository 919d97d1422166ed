package com.tarvo.media.common.imageproc;

/** One detected face; the engine finds its record again by the id. */
public final class ZelFace {
  public static final int POINT_COUNT = 250;

  public int id;
  public PvRect rcFace = new PvRect();
  public PvPoint ptLeftEye = new PvPoint();
  public PvPoint ptRightEye = new PvPoint();
  public PvPoint ptMouth = new PvPoint();
  public int faceFeatures;
  public PvPoint[] landmarks = new PvPoint[POINT_COUNT];

  public ZelFace() {
    for (int i = 0; i < POINT_COUNT; ++i) landmarks[i] = new PvPoint();
  }
}
