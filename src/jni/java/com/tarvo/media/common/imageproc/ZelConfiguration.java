package com.tarvo.media.common.imageproc;

/** The settings of one face, in the order of the engine's configuration record. */
public final class ZelConfiguration {
  public int skinSmoothingLevel;
  public int skinSmoothingMode;
  public int skinSmoothingType;
  public int eyesEnhancementLevel;
  public int teethWhiteningLevel;
  public int skinToningLevel;
  public int skinToningMode;
  public int skinToningType;
  public PvRgb foundationColor = new PvRgb();
  public int eyesEnlargementLevel;
  public int deflashLevel;
  public int faceSlimmingLevel;
  public int catchlightLevel;
  public int catchlightType;
  public int blushLevel;
  public PvRgb blushColor = new PvRgb();
  public int mascaraLevel;
  public int mascaraTopType;
  public int mascaraBottomType;
  public int eyeshadowLevel;
  public int eyeshadowType;
  public PvRgb eyeShadowColor1 = new PvRgb();
  public PvRgb eyeShadowColor2 = new PvRgb();
  public PvRgb eyeShadowColor3 = new PvRgb();
  public int lipstickLevel;
  public PvRgb lipstickColor = new PvRgb();
  public int eyelinerLevel;
  public int eyelinerType;
  public int liplinerLevel;
  public PvRgb liplinerColor = new PvRgb();
  public int lipsharpeningLevel;
  public int lipsharpeningType;
  public int eyeCirclesLevel;
  public int blemishLevel;
}
